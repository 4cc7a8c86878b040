// The WinHTTP client against the Linux stand-in site over real TLS, through the stand-in's CONNECT proxy
// and by the official host names, as a player behind a proxy (com_site.sh starts the site and sets
// HTTPS_PROXY; the site serves the folder named by BRASAFORTE_SITE_PASTA).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "apoio_win32.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "sha256.hpp"
#include "sistema/texto_win32.hpp"
#include "versao.hpp"

namespace brasaforte {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

const clienteHttp cliente(limiteHttp);

std::filesystem::path pastaSite() {
  wchar_t p[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"BRASAFORTE_SITE_PASTA", p, MAX_PATH * 4);
  return n ? std::filesystem::path(std::wstring(p, n)) : std::filesystem::path();
}

class RedeWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pastaSite().empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
  }
  std::string url(const std::string& caminho) { return "https://" + std::string(dominioOficial) + caminho; }
};

TEST_F(RedeWin32, ReadsTheDocumentsThroughTheProxyByHostName) {
  std::string lista = "[";
  for (int i = 0; i < 12; ++i) lista += std::string(i ? "," : "") + R"({"data":"2024-05-01","titulo":"N)" + std::to_string(i) + R"(","resumo":"r","tags":["a"]})";
  teste::escreverArquivo(pastaSite() / L"noticias.json", lista + "]");
  auto noticias = lerNoticias(cliente, urlNoticias);
  ASSERT_TRUE(noticias) << noticias.error();
  ASSERT_TRUE(*noticias);
  ASSERT_EQ((*noticias)->size(), 8u);
  EXPECT_EQ((*noticias)->front().Titulo, "N0");

  std::filesystem::create_directories(pastaSite() / L"launcher");
  teste::escreverArquivo(pastaSite() / L"launcher" / L"versao.json",
                         R"({"versao":"1.0.2","url":"https://x/y","sha256":"  )" + std::string(64, 'A') + R"(  "})");
  auto versao = lerVersao(cliente, urlVersao);
  ASSERT_TRUE(versao) << versao.error();
  EXPECT_EQ(versao->SHA256, std::string(64, 'a'));
  // The www. host too, and a missing file is the site's own 404.
  teste::escreverArquivo(pastaSite() / L"x.txt", "olá");
  auto s = cliente.get("https://www." + std::string(dominioOficial) + "/x.txt", {});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, 200);
  s = cliente.get(url("/nao-existe"), {});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, 404);
}

// The three documents share getJSON's rule: any final status but 200 fails with "HTTP %d" (a
// redirect's target counts), whatever the reader.
TEST_F(RedeWin32, EveryReaderFailsWithTheFinalStatus) {
  teste::escreverArquivo(pastaSite() / L"quase.json", "[]");
  teste::escreverArquivo(pastaSite() / L"quase.json.resposta", "404\n\n[]");
  const struct {
    const char* nome;
    std::string resposta;
    const char* erro;
  } casos[] = {
      {"204", "204\n\n", "HTTP 204"},
      {"201", "201\n\n[]", "HTTP 201"},
      {"503", "503\n\n[]", "HTTP 503"},
      {"redirecionado para 404", "302\nLocation: /quase.json\n\n", "HTTP 404"},
  };
  teste::escreverArquivo(pastaSite() / L"doc.json", "[]");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::escreverArquivo(pastaSite() / L"doc.json.resposta", c.resposta);
    configRemota cfg;
    auto config = getJSON(cliente, url("/doc.json"), cfg);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), c.erro);
    auto noticias = lerNoticias(cliente, url("/doc.json"));
    ASSERT_FALSE(noticias);
    EXPECT_EQ(noticias.error(), c.erro);
    auto versao = lerVersao(cliente, url("/doc.json"));
    ASSERT_FALSE(versao);
    EXPECT_EQ(versao.error(), c.erro);
  }
}

// {"discord":"x…x"} whose last byte is byte number `tamanho`.
std::string configDeTamanho(std::size_t tamanho) {
  const std::string inicio = R"({"discord":")", fim = R"("})";
  return inicio + std::string(tamanho - inicio.size() - fim.size(), 'x') + fim;
}

TEST_F(RedeWin32, ADocumentIsReadWithinItsFirstFourMebibytes) {
  const struct {
    const char* nome;
    std::string corpo;
    bool ok;
  } casos[] = {
      {"valor terminando no byte 4194304", configDeTamanho(limiteJSON), true},
      {"um byte a mais", configDeTamanho(limiteJSON + 1), false},
      {"valor no limite, mais bytes depois", configDeTamanho(limiteJSON) + std::string(5000, ' ') + "lixo", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::escreverArquivo(pastaSite() / L"config.json", c.corpo);
    configRemota cfg;
    auto r = getJSON(cliente, url("/config.json"), cfg);
    EXPECT_EQ(r.has_value(), c.ok) << (r ? std::string() : r.error());
    if (c.ok) {
      EXPECT_EQ(cfg.Discord.size(), static_cast<std::size_t>(limiteJSON) - 14);
    }
  }
}

TEST_F(RedeWin32, TheNewsListKeepsAtMostEightAndNullIsNoList) {
  const struct {
    const char* nome;
    std::string corpo;
    std::optional<std::size_t> itens;  // nullopt: no list
  } casos[] = {
      {"vazia", "[]", 0},
      {"nove", "[" + std::string(R"({"titulo":"a"},)") + R"({"titulo":"a"},{"titulo":"a"},{"titulo":"a"},)" +
                   R"({"titulo":"a"},{"titulo":"a"},{"titulo":"a"},{"titulo":"a"},{"titulo":"nona"}])",
       8},
      {"null", "null", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::escreverArquivo(pastaSite() / L"noticias.json", c.corpo);
    auto n = lerNoticias(cliente, urlNoticias);
    ASSERT_TRUE(n) << n.error();
    ASSERT_EQ(n->has_value(), c.itens.has_value());
    if (c.itens) {
      EXPECT_EQ((*n)->size(), *c.itens);
    }
  }
}

TEST_F(RedeWin32, OnlyACompleteManifestIsRead) {
  std::filesystem::create_directories(pastaSite() / L"launcher");
  const std::string d64(64, 'a'), d63(63, 'a');
  const struct {
    const char* nome;
    std::string corpo;
    bool completo;
  } casos[] = {
      {"completo", R"({"versao":"1.0.2","url":"https://x/y","sha256":")" + d64 + R"("})", true},
      {"versão de espaços", R"({"versao":" ","url":"https://x/y","sha256":")" + d64 + R"("})", true},
      {"url vazia", R"({"versao":"1.0.2","url":"","sha256":")" + d64 + R"("})", false},
      {"sem url", R"({"versao":"1.0.2","sha256":")" + d64 + R"("})", false},
      {"sem versão", R"({"url":"https://x/y","sha256":")" + d64 + R"("})", false},
      {"digest de 63", R"({"versao":"1.0.2","url":"https://x/y","sha256":")" + d63 + R"("})", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::escreverArquivo(pastaSite() / L"launcher" / L"versao.json", c.corpo);
    auto v = lerVersao(cliente, urlVersao);
    if (c.completo) {
      EXPECT_TRUE(v) << v.error();
    } else {
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error(), "versao.json incompleto");
    }
  }
}

// Disabled: Wine's WinHTTP ends a CONNECT the proxy refuses (403) as a TLS failure (12157), without the
// proxy's answer, so the client cannot yet tell the player that the proxy refused.
TEST_F(RedeWin32, DISABLED_AProxyThatRefusesTheTunnelIsReportedAsSuch) {
  auto s = cliente.get("https://nome-que-nao-existe.invalid/", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("o proxy recusou a conexão (HTTP 403)"));
}

// The site shows a bad leaf (com_site.sh with BRASAFORTE_SITE_FOLHA; one ctest entry per kind): the
// client refuses it, although the test build trusts the site's CA. Wine's WinHTTP refuses a wrong name or
// an expired leaf inside the handshake and says only "channel error" (12157); Windows says 12175.
TEST_F(RedeWin32, RefusesTheBadLeafTheSiteShows) {
  wchar_t tipo[64];
  if (!GetEnvironmentVariableW(L"BRASAFORTE_SITE_FOLHA", tipo, 64)) GTEST_SKIP() << "needs BRASAFORTE_SITE_FOLHA";
  SCOPED_TRACE(estreito(tipo));
  teste::escreverArquivo(pastaSite() / L"noticias.json", "[]");
  auto s = cliente.get(url("/noticias.json"), {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), AnyOf(HasSubstr("certificado do servidor não confiável"),
                               HasSubstr("falha na conexão segura (TLS)")));
}

TEST_F(RedeWin32, VerifiedDownloadKeepsOnlyAMatchingFile) {
  std::filesystem::create_directories(pastaSite() / L"downloads");
  const std::string bytes(3 << 20, 'b');
  teste::escreverArquivo(pastaSite() / L"downloads" / L"novo.exe", bytes);
  auto h = sha256::iniciar();
  ASSERT_TRUE(h && h->acrescentar(bytes));
  const std::string digest = *h->concluir();
  teste::pastaTemporaria pasta;
  const auto destino = pasta / L"Brasaforte.exe.new";
  {
    auto a = baixarVerificado(cliente, url("/downloads/novo.exe"), digest, destino);
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(a->aindaNoLugar());
    // While this job holds the file, another one cannot start.
    auto outro = baixarVerificado(cliente, url("/downloads/novo.exe"), digest, destino);
    ASSERT_FALSE(outro);
    EXPECT_THAT(outro.error(), HasSubstr(mensagemOcupado));
  }
  EXPECT_EQ(teste::lerArquivo(destino), bytes);
  auto ruim = baixarVerificado(cliente, url("/downloads/novo.exe"), std::string(64, '0'), destino);
  ASSERT_FALSE(ruim);
  EXPECT_EQ(ruim.error(), "SHA-256 não confere: download descartado");
  EXPECT_FALSE(std::filesystem::exists(destino));
}

// The host the update URL guard accepts is the host WinHTTP connects to: the stand-in's proxy opens
// tunnels only to the official hosts and the site's certificate names only them, so a URL that passes the
// guard and reaches the site's file was read alike by both; URLs that parsers read differently never pass.
TEST_F(RedeWin32, TheUpdateGuardAndTheTransportNameTheSameHost) {
  teste::escreverArquivo(pastaSite() / L"x.txt", "oficial");
  const std::string d(dominioOficial);
  const struct {
    std::string url;
    bool aceita;
  } casos[] = {
      {"https://" + d + "/x.txt", true},
      {"https://usuario:senha@" + d + "/x.txt", true},
      {"https://WWW." + d + ":443/x.txt", true},
      {"https://evil.example\\@" + d + "/x.txt", false},
      {"https://" + d + "\\@evil.example/x.txt", false},
      {"https://a@evil.example@" + d + "/x.txt", false},
      {"https://evil.example%5c@" + d + "/x.txt", false},
      {"https:\\\\evil.example\\@" + d + "/x.txt", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    std::string visto;
    const bool aceita = urlAtualizacaoOk(c.url, [&](std::string_view h) {
      visto = std::string(h);
      return hostOficial(h);
    });
    EXPECT_EQ(aceita, c.aceita);
    if (!aceita) continue;
    EXPECT_TRUE(hostOficial(visto));
    std::string corpo;
    receptor r;
    r.dados = [&](std::string_view p) {
      corpo.append(p);
      return true;
    };
    auto s = cliente.get(c.url, r);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, 200);
    EXPECT_EQ(corpo, "oficial");
  }
}

}  // namespace
}  // namespace brasaforte
