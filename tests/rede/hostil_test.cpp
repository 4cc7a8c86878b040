// The launcher's remote reads against a hostile official site: every fault the stand-in can play, each
// tried on the operation as the launcher uses it, with what reaches the page (or the update job), how
// long it may take at most, and which files may remain. The play action's rows live in
// tests/app/hostil_jogar_test.cpp (it needs the app library and a process of its own).
//
// An informational 1xx status cannot be a final answer over HTTP/1.1 (the client keeps waiting for the
// real one), so there is no 1xx row: a site that never sends a final status is the "pendente" row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "atualizacao.hpp"
#include "documentos.hpp"
#include "json_escrita.hpp"
#include "site_comum.hpp"
#include "versao.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

// How each operation is used by the launcher, and what its caller makes of the outcome.
enum class operacao {
  noticias,   // arNoticias: the reply the page receives (a failure is an absent list, "null")
  discord,    // arInit's "discord": discordFinal with the 4 s client; failures fall back to the default
  manifesto,  // the update job's first step: "ok" (nothing to do) or "baixando"
  baixar,     // the update download into `.new`: "" or the event detail the page shows
};

const char* caminhoDe(operacao op) {
  switch (op) {
    case operacao::noticias: return "/noticias.json";
    case operacao::discord: return "/launcher/config.json";
    case operacao::manifesto: return "/launcher/linux/versao.json";
    case operacao::baixar: return "/baixar/hostil";
  }
  return "";
}

std::string urlOficial(std::string_view caminho) { return "https://" + std::string(dominioOficial) + std::string(caminho); }

using standin::sha256Hex;

const std::string prefixoErroDownload = "Não foi possível atualizar o launcher: ";
const std::string semNoticias = std::string(jsonNulo);
const std::string linkPadrao(discordPadrao);

// A site whose certificate the launcher must refuse, on its own port; reached by a redirect from the
// official site, since the official names always lead to the shared stand-in through the proxy.
std::unique_ptr<standin::site> siteComFolha(standin::folhaRuim tipo) {
  auto ca = standin::lerCa(teste::pastaCertificados());
  if (!ca) return nullptr;
  auto folha = standin::gerarFolha(*ca, tipo);
  if (!folha) return nullptr;
  auto s = standin::site::iniciar({.certificados = teste::pastaCertificados(), .folha = *folha, .http = false});
  return s ? std::move(*s) : nullptr;
}

TEST(SiteHostil, EachFaultEndsInItsFallbackWithinItsLimit) {
  auto& s = teste::siteComum();
  teste::pastaTemporaria pasta;
  const fs::path novo = pasta / "brasaforte.new";

  std::map<standin::folhaRuim, std::unique_ptr<standin::site>> ruins;
  for (auto tipo : {standin::folhaRuim::hostErrado, standin::folhaRuim::expirada, standin::folhaRuim::autoassinada}) {
    ruins[tipo] = siteComFolha(tipo);
    ASSERT_NE(ruins[tipo], nullptr);
  }
  auto paraFolha = [&](standin::folhaRuim tipo, operacao op) {
    return standin::redirecao(1, ruins[tipo]->urlHttps(caminhoDe(op)));
  };

  const std::string noticiaBoa = R"([{"data":"2026-12-01","titulo":"Forja","resumo":"r","tags":["a"]}])";
  const std::string configBoa = R"({"discord":"https://discord.gg/remoto"})";
  const std::string binario = "executável novo\n";
  const std::string manifestoBom =
      R"({"versao":"9.0.0","url":")" + urlOficial(caminhoDe(operacao::baixar)) + R"(","sha256":")" + sha256Hex(binario) + "\"}";
  // Served on the plain-HTTP listener: a redirect from https to http is followed like any other.
  s.definir("/claro/noticias.json", standin::fixa(200, noticiaBoa));
  s.definir("/claro/config.json", standin::fixa(200, configBoa));

  const auto limite20 = milliseconds(limiteHttp);
  const auto limite4 = milliseconds(limiteConfig);
  const auto curto = milliseconds(2s);  // stands in for the 20 s client where the row says so
  // A hang guard, never a speed requirement: the limit the row runs under plus half of it, and at least
  // 5 s more, so a loaded machine (the sanitizer builds) does not trip it while a hang still does.
  auto guarda = [](milliseconds limite) { return limite + std::max(limite / 2, milliseconds(5s)); };

  struct caso {
    std::string nome;
    operacao op;
    standin::resposta resposta;
    std::string esperado;      // the reply, link, job state or event detail (exact)
    std::string detalhe;       // in the reader's own error text ("" = not looked at)
    milliseconds limite;       // overall limit of the client the row uses
    milliseconds demora;       // the row must end within this
  };
  const auto pad = [&](operacao op) { return op == operacao::discord ? limite4 : limite20; };
  std::vector<caso> casos;
  auto linha = [&](std::string nome, operacao op, standin::resposta r, std::string esperado, std::string detalhe = {},
                   std::optional<milliseconds> limite = std::nullopt, std::optional<milliseconds> demora = std::nullopt) {
    const auto l = limite.value_or(pad(op));
    casos.push_back({std::move(nome), op, std::move(r), std::move(esperado), std::move(detalhe), l, demora.value_or(guarda(l))});
  };
  const auto bytesNoticia = std::string("[{\"titulo\":\"a\xff") + "b\xc3\x28" + "c\"}]";

  // The site behaving: each operation's own success, so a failure below is the fault's doing.
  linha("notícias corretas", operacao::noticias, standin::fixa(200, noticiaBoa), noticiaBoa);
  linha("config correta", operacao::discord, standin::fixa(200, configBoa), "https://discord.gg/remoto");
  linha("manifesto com versão nova", operacao::manifesto, standin::fixa(200, manifestoBom), "baixando");
  linha("download correto", operacao::baixar, standin::fixa(200, binario, "application/octet-stream"), "");

  // Status classes. 2xx other than 200 and 3xx without a Location are final answers like any other.
  linha("notícias 204", operacao::noticias, standin::fixa(204), semNoticias, "HTTP 204");
  linha("notícias 302 sem Location", operacao::noticias, standin::fixa(302, noticiaBoa), semNoticias, "HTTP 302");
  linha("notícias 410", operacao::noticias, standin::fixa(410, noticiaBoa), semNoticias, "HTTP 410");
  linha("notícias 503", operacao::noticias, standin::fixa(503, noticiaBoa), semNoticias, "HTTP 503");
  linha("config 202", operacao::discord, standin::fixa(202, configBoa), linkPadrao);
  linha("config 301 sem Location", operacao::discord, standin::fixa(301, configBoa), linkPadrao);
  linha("config 404", operacao::discord, standin::fixa(404, configBoa), linkPadrao);
  linha("config 500", operacao::discord, standin::fixa(500, configBoa), linkPadrao);
  linha("manifesto 203", operacao::manifesto, standin::fixa(203, manifestoBom), "ok", "HTTP 203");
  linha("manifesto 307 sem Location", operacao::manifesto, standin::fixa(307, manifestoBom), "ok", "HTTP 307");
  linha("manifesto 429", operacao::manifesto, standin::fixa(429, manifestoBom), "ok", "HTTP 429");
  linha("manifesto 502", operacao::manifesto, standin::fixa(502, manifestoBom), "ok", "HTTP 502");
  linha("download 206", operacao::baixar, standin::fixa(206, binario), prefixoErroDownload + "HTTP 206");
  linha("download 303 sem Location", operacao::baixar, standin::fixa(303, binario), prefixoErroDownload + "HTTP 303");
  linha("download 403", operacao::baixar, standin::fixa(403, binario), prefixoErroDownload + "HTTP 403");
  linha("download 503", operacao::baixar, standin::fixa(503, binario), prefixoErroDownload + "HTTP 503");

  // Redirects: a loop ends at the tenth request; a scheme other than http and https is not followed;
  // plain http is.
  const std::string demais = "redirecionamentos demais";
  linha("notícias em laço de redirecionamentos", operacao::noticias, standin::redirecao(1000, "/"), semNoticias, demais);
  linha("config em laço de redirecionamentos", operacao::discord, standin::redirecao(1000, "/"), linkPadrao);
  linha("manifesto em laço de redirecionamentos", operacao::manifesto, standin::redirecao(1000, "/"), "ok", demais);
  linha("download em laço de redirecionamentos", operacao::baixar, standin::redirecao(1000, "/"),
        prefixoErroDownload + "redirecionamentos demais");
  linha("notícias redirecionadas para ftp", operacao::noticias, standin::redirecao(1, "ftp://127.0.0.1/n.json"), semNoticias,
        "esquema");
  linha("config redirecionada para file", operacao::discord, standin::redirecao(1, "file:///etc/passwd"), linkPadrao);
  linha("manifesto redirecionado para gopher", operacao::manifesto, standin::redirecao(1, "gopher://127.0.0.1/"), "ok",
        "esquema");
  linha("download redirecionado para ftp", operacao::baixar, standin::redirecao(1, "ftp://127.0.0.1/novo"),
        prefixoErroDownload + "redirecionamento recusado: esquema de endereço não permitido");
  linha("notícias redirecionadas para http", operacao::noticias, standin::redirecao(1, s.urlHttp("/claro/noticias.json")),
        noticiaBoa);
  linha("config redirecionada para http", operacao::discord, standin::redirecao(1, s.urlHttp("/claro/config.json")),
        "https://discord.gg/remoto");

  // Gzip bombs: the JSON readers stop at 4 MiB of decoded bytes, the download at 200 MiB + 1.
  linha("notícias: bomba gzip de 4 MiB decodificados", operacao::noticias, standin::bombaGzip(limiteJSON, R"([{"titulo":")"),
        semNoticias, "JSON truncado");
  linha("config: bomba gzip de 4 MiB decodificados", operacao::discord, standin::bombaGzip(limiteJSON, R"({"discord":")"),
        linkPadrao);
  linha("manifesto: bomba gzip de 4 MiB decodificados", operacao::manifesto,
        standin::bombaGzip(limiteJSON, R"({"versao":"9","url":")"), "ok", "JSON truncado");
  linha("download: bomba gzip de 200 MiB + 1", operacao::baixar, standin::bombaGzip(limiteDownload + 1),
        prefixoErroDownload + "arquivo grande demais", {}, milliseconds(limiteCopia));

  // Bodies cut short by a clean close or by a reset.
  const std::string cortada = "conexão interrompida";
  linha("notícias truncadas", operacao::noticias, standin::truncada(5000, 1000), semNoticias, cortada);
  linha("config truncada", operacao::discord, standin::truncada(5000, 1000), linkPadrao);
  linha("manifesto truncado", operacao::manifesto, standin::truncada(5000, 1000), "ok", cortada);
  linha("download truncado", operacao::baixar, standin::truncada(300000, 100000), prefixoErroDownload + cortada);
  linha("notícias com conexão reiniciada", operacao::noticias, standin::cortada(5000, 1000), semNoticias, cortada);
  linha("config com conexão reiniciada", operacao::discord, standin::cortada(5000, 1000), linkPadrao);
  linha("manifesto com conexão reiniciada", operacao::manifesto, standin::cortada(5000, 1000), "ok", cortada);
  linha("download com conexão reiniciada", operacao::baixar, standin::cortada(300000, 100000), prefixoErroDownload + cortada);

  // Bodies that trickle past the limit, and answers that never start. The config client's 4 s and the
  // shared client's 20 s run for real once each; "(cliente de 2 s)" rows use a copy with 2 s instead.
  const std::string esgotado = "tempo esgotado";
  const auto goteja = [](std::string corpo) { return standin::lenta(std::move(corpo) + std::string(300, ' '), 1, 100ms); };
  linha("config gotejando além de 4 s", operacao::discord, goteja(configBoa), linkPadrao);
  linha("config que nunca começa", operacao::discord, standin::pendente(), linkPadrao);
  linha("notícias gotejando além de 20 s", operacao::noticias, goteja(noticiaBoa), semNoticias, esgotado);
  linha("notícias que nunca começam (cliente de 2 s)", operacao::noticias, standin::pendente(), semNoticias, esgotado, curto);
  linha("manifesto gotejando (cliente de 2 s)", operacao::manifesto, goteja(manifestoBom), "ok", esgotado, curto);
  linha("manifesto que nunca começa", operacao::manifesto, standin::pendente(), "ok", esgotado);
  // The download runs on its own 600 s copy of the client it is given: a body slower than that client's
  // limit still arrives whole.
  linha("download gotejando além do limite do cliente de 2 s", operacao::baixar,
        standin::lenta(binario, 1, 200ms), "", {}, curto, 2 * curto + 200ms * static_cast<int>(binario.size()));

  // What the site says: bytes that are not UTF-8 are read as U+FFFD; JSON of the wrong type fails.
  linha("notícias com UTF-8 inválido", operacao::noticias, standin::fixa(200, bytesNoticia),
        "[{\"data\":\"\",\"titulo\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD(c\",\"resumo\":\"\",\"tags\":null}]");
  linha("notícias num objeto", operacao::noticias, standin::fixa(200, R"({"titulo":"x"})"), semNoticias, "tipo errado");
  linha("notícias com tags num texto", operacao::noticias, standin::fixa(200, R"([{"tags":"a"}])"), semNoticias,
        "tipo errado");
  linha("config com link numa lista", operacao::discord, standin::fixa(200, R"({"discord":["https://discord.gg/x"]})"),
        linkPadrao);
  linha("manifesto com versão numérica", operacao::manifesto,
        standin::fixa(200, R"({"versao":9.1,"url":"https://x/l","sha256":")" + std::string(64, 'a') + "\"}"), "ok",
        "tipo errado");
  linha("manifesto numa lista", operacao::manifesto, standin::fixa(200, "[" + manifestoBom + "]"), "ok", "tipo errado");

  // Certificates the client must refuse.
  const std::string naoConfiavel = "certificado do servidor não confiável";
  for (auto [tipo, nome] : {std::pair{standin::folhaRuim::hostErrado, "de outro host"},
                            std::pair{standin::folhaRuim::expirada, "expirado"},
                            std::pair{standin::folhaRuim::autoassinada, "autoassinado"}}) {
    const std::string n = std::string("certificado ") + nome;
    linha("notícias: " + n, operacao::noticias, paraFolha(tipo, operacao::noticias), semNoticias, naoConfiavel);
    linha("config: " + n, operacao::discord, paraFolha(tipo, operacao::discord), linkPadrao);
    linha("manifesto: " + n, operacao::manifesto, paraFolha(tipo, operacao::manifesto), "ok", naoConfiavel);
    linha("download: " + n, operacao::baixar, paraFolha(tipo, operacao::baixar), prefixoErroDownload + naoConfiavel);
  }

  const clienteHttp base(limiteHttp);
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    s.definir(caminhoDe(c.op), c.resposta);
    std::error_code ec;
    fs::remove(novo, ec);
    const clienteHttp cliente = base.comLimite(c.limite);

    const auto inicio = std::chrono::steady_clock::now();
    std::string obtido, erro;
    switch (c.op) {
      case operacao::noticias: {
        auto l = lerNoticias(cliente, urlNoticias);
        if (!l) erro = l.error();
        obtido = jsonNoticias(l ? *l : listaNoticias{});
        break;
      }
      case operacao::discord: obtido = discordFinal(cliente, urlConfig, ""); break;
      case operacao::manifesto: {
        auto m = lerVersao(cliente, urlVersao);
        if (!m) erro = m.error();
        const bool devida = m && versaoMaior(m->Versao, versaoAtual) && urlAtualizacaoOk(m->URL, hostOficial);
        obtido = devida ? "baixando" : "ok";
        break;
      }
      case operacao::baixar: {
        auto r = baixarVerificado(cliente, urlOficial(caminhoDe(c.op)), sha256Hex(binario), novo);
        if (!r) erro = r.error();
        obtido = r ? "" : prefixoErroDownload + r.error();
        break;
      }
    }
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    s.remover(caminhoDe(c.op));

    if (c.op == operacao::baixar && !c.esperado.empty()) {
      EXPECT_THAT(obtido, ::testing::StartsWith(c.esperado));  // libcurl's own detail may follow
    } else {
      EXPECT_EQ(obtido, c.esperado);
    }
    if (!c.detalhe.empty()) {
      EXPECT_THAT(erro, HasSubstr(c.detalhe));
    }
    EXPECT_EQ(erro.find('\n'), std::string::npos) << erro;
    EXPECT_LE(duracao, c.demora) << std::chrono::duration_cast<milliseconds>(duracao).count() << " ms";
    // Only a verified download stays; a failed one leaves no `.new` behind, whatever the fault.
    if (c.op == operacao::baixar && c.esperado.empty()) {
      EXPECT_EQ(teste::lerArquivo(novo), binario);
    } else {
      EXPECT_FALSE(fs::exists(novo));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator{}),
              c.op == operacao::baixar && c.esperado.empty() ? 1 : 0);
  }
  for (auto& [tipo, ruim] : ruins) EXPECT_TRUE(ruim->requisicoes().empty()) << "um pedido passou pelo TLS recusado";
}

}  // namespace
}  // namespace brasaforte
