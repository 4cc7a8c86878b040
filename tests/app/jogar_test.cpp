// The play action against the stand-in site over real TLS, reached with the real play URL through the
// stand-in's proxy (HTTPS_PROXY), exactly as a player behind a proxy would; and, on the same site, the
// update job of a launcher that does not know its own path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/processos_linux.hpp"
#include "app.hpp"
#include "constantes.hpp"
#include "standin.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

const char* const textoConexao = "Não foi possível falar com o servidor agora. Verifique sua internet e tente de novo.";
const char* const textoManutencao = "O jogo está em manutenção. Tente de novo em alguns minutos.";

standin::site* site = nullptr;

// One site for the whole process: the HTTP client reads the proxy variables once, so HTTPS_PROXY
// must point at the stand-in before the first request. A test may replace the site (another leaf
// certificate, or none at all), always on the same proxy port.
class ambienteSite : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(iniciar({}, 0));
    ::setenv("HTTPS_PROXY", site->urlProxy().c_str(), 1);
    ::unsetenv("https_proxy");
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
  }
  void TearDown() override { parar(); }

  static bool iniciar(std::optional<standin::parCertificado> folha, int portaProxy) {
    standin::opcoes o;
    o.certificados = PASTA_CERTIFICADOS;
    o.http = false;
    o.folha = std::move(folha);
    o.portaProxy = portaProxy;
    auto s = standin::site::iniciar(o);
    EXPECT_TRUE(s) << s.error();
    if (!s) return false;
    dono = std::move(*s);
    site = dono.get();
    return true;
  }
  static int parar() {
    const int porta = dono ? dono->portaProxy() : 0;
    site = nullptr;
    dono.reset();
    return porta;
  }

  static std::unique_ptr<standin::site> dono;
};
std::unique_ptr<standin::site> ambienteSite::dono;

const auto* const registrado = ::testing::AddGlobalTestEnvironment(new ambienteSite);

class Jogar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(site, nullptr);
    site->limpar();
    site->esquecerRequisicoes();
    // The "executable" records its working folder and arguments.
    jogo.exe = t / "brasaforte";
    teste::escreverScript(jogo.exe, teste::scriptQueRegistra(registro));
  }
  void TearDown() override {
    if (site) site->limpar();
  }

  teste::pastaTemporaria t;
  fs::path registro = t / "registro";
  app jogo;
};

TEST_F(Jogar, StartsTheGameProcessWhenTheSiteAnswersBelow500) {
  for (int status : {200, 404, 403}) {
    SCOPED_TRACE(status);
    fs::remove(registro);
    site->definir("/jogar/", standin::fixa(status, "<html></html>", "text/html"));
    EXPECT_EQ(jogo.jogar(), "");
    auto visto = teste::esperarRegistro(registro);
    ASSERT_TRUE(visto);
    EXPECT_EQ(*visto, (std::vector<std::string>{t.caminho().string(), "--jogar"}));
  }
  // The check went to the official play page.
  auto pedidos = site->requisicoes();
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back().metodo, "GET");
  EXPECT_EQ(pedidos.back().host, dominioOficial);
  EXPECT_EQ(pedidos.back().caminho, "/jogar/");
  EXPECT_TRUE(pedidos.back().viaProxy);
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

TEST_F(Jogar, ReportsMaintenanceAndStartsNothingFrom500Up) {
  struct {
    const char* caso;
    standin::resposta r;
  } casos[] = {
      {"503", standin::fixa(503, "manutenção", "text/html")},
      {"500", standin::fixa(500)},
      {"599", standin::fixa(599)},
      {"redirecionado para 500", standin::redirecao(2, "/manutencao/")},
  };
  site->definir("/manutencao/", standin::fixa(500));
  for (auto& c : casos) {
    SCOPED_TRACE(c.caso);
    site->definir("/jogar/", c.r);
    EXPECT_EQ(jogo.jogar(), textoManutencao);
  }
  EXPECT_FALSE(teste::esperarRegistro(registro, std::chrono::milliseconds(500)));
}

TEST_F(Jogar, FollowsRedirectsToAWorkingPage) {
  site->definir("/jogar/", standin::redirecao(3, "/jogar/novo/"));
  site->definir("/jogar/novo/", standin::fixa(200, "ok", "text/html"));
  EXPECT_EQ(jogo.jogar(), "");
  EXPECT_TRUE(teste::esperarRegistro(registro));
}

TEST_F(Jogar, DoesNotReadTheBody) {
  // A body far larger than anything worth reading: answered at once all the same.
  site->definir("/jogar/", standin::gerada(std::int64_t{1} << 34, "text/html"));
  EXPECT_EQ(jogo.jogar(), "");
  EXPECT_TRUE(teste::esperarRegistro(registro));
}

TEST_F(Jogar, ReportsTheConnectionTextWhenTheSiteNeverAnswers) {
  jogo.http = jogo.http.comLimite(std::chrono::milliseconds(1500));
  site->definir("/jogar/", standin::pendente());
  EXPECT_EQ(jogo.jogar(), textoConexao);
  EXPECT_FALSE(teste::esperarRegistro(registro, std::chrono::milliseconds(300)));
}

TEST_F(Jogar, ReportsTheConnectionTextWhenTheSiteIsUnreachableOrFailsTls) {
  const int portaProxy = ambienteSite::parar();
  // Nothing listens on the proxy's port: the connection is refused.
  EXPECT_EQ(jogo.jogar(), textoConexao);

  // A site whose certificate names another host: the TLS check fails.
  auto ca = standin::lerCa(PASTA_CERTIFICADOS);
  ASSERT_TRUE(ca) << ca.error();
  auto folha = standin::gerarFolha(*ca, standin::folhaRuim::hostErrado);
  ASSERT_TRUE(folha) << folha.error();
  ASSERT_TRUE(ambienteSite::iniciar(*folha, portaProxy));
  site->definir("/jogar/", standin::fixa(200, "ok", "text/html"));
  EXPECT_EQ(jogo.jogar(), textoConexao);

  // The good site again, for the tests that follow.
  ambienteSite::parar();
  ASSERT_TRUE(ambienteSite::iniciar({}, portaProxy));
  EXPECT_FALSE(teste::esperarRegistro(registro, std::chrono::milliseconds(300)));
}

TEST_F(Jogar, ReportsAGameThatCannotBeStarted) {
  site->definir("/jogar/", standin::fixa(200, "ok", "text/html"));
  struct {
    const char* caso;
    fs::path exe;
    std::string detalhe;
  } casos[] = {
      {"ausente", t / "nao-existe", "arquivo não encontrado: " + (t / "nao-existe").string()},
      {"sem permissão", t / "sem-permissao", "permissão negada: " + (t / "sem-permissao").string()},
  };
  teste::escreverArquivo(t / "sem-permissao", "#!/bin/sh\n");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    jogo.exe = c.exe;
    EXPECT_EQ(jogo.jogar(), "Não foi possível abrir o jogo: " + c.detalhe);
  }
}

// A launcher whose own path the system did not tell has nothing to swap: a newer release on the site is
// neither asked for nor downloaded, and nothing lands in the folder it was started from.
TEST_F(Jogar, AnUpdateWithoutTheExecutablesPathTouchesNothing) {
  const std::string download = "/downloads/brasaforte-1.0.2";
  site->definir(std::string(urlVersao.substr(urlVersao.find('/', 8))),
                standin::fixa(200, R"({"versao":"9.0.0","url":"https://)" + std::string(dominioOficial) + download +
                                       R"(","sha256":")" + std::string(64, '0') + "\"}"));
  site->definir(download, standin::gerada(4096));
  const fs::path inicial = fs::current_path();
  const fs::path pasta = t / "pasta-de-inicio";
  fs::create_directories(pasta);
  fs::current_path(pasta);
  app semCaminho;
  semCaminho.dataDir = t / "dados";
  semCaminho.atualizar();
  fs::current_path(inicial);

  EXPECT_TRUE(fs::is_empty(pasta));
  EXPECT_FALSE(fs::exists(t / "dados"));
  for (const auto& r : site->requisicoes()) EXPECT_NE(r.caminho, download);
}

}  // namespace
}  // namespace brasaforte
