// The play action against a hostile official site: each fault of the stand-in on the play page, with the
// text the page receives, how long the check may take at most, and whether a game process was started.
// Its own program: the HTTP client reads HTTPS_PROXY once per process, and this site must be the one
// behind it. The same faults on the remote documents and the download are in tests/rede/hostil_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "apoio/processos_linux.hpp"
#include "app.hpp"
#include "standin.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

const std::string textoConexao = "Não foi possível falar com o servidor agora. Verifique sua internet e tente de novo.";
const std::string textoManutencao = "O jogo está em manutenção. Tente de novo em alguns minutos.";

std::unique_ptr<standin::site> iniciarSite(std::optional<standin::parCertificado> folha = std::nullopt) {
  auto s = standin::site::iniciar({.certificados = PASTA_CERTIFICADOS, .folha = std::move(folha)});
  if (!s) {
    ADD_FAILURE() << s.error();
    return nullptr;
  }
  return std::move(*s);
}

TEST(JogarSiteHostil, EachFaultGivesItsTextWithinItsLimit) {
  auto site = iniciarSite();
  ASSERT_NE(site, nullptr);
  ::setenv("HTTPS_PROXY", site->urlProxy().c_str(), 1);
  for (const char* v : {"https_proxy", "NO_PROXY", "no_proxy"}) ::unsetenv(v);

  // Sites the client must refuse, reached by a redirect from the official play page.
  auto ca = standin::lerCa(PASTA_CERTIFICADOS);
  ASSERT_TRUE(ca) << ca.error();
  std::map<standin::folhaRuim, std::unique_ptr<standin::site>> ruins;
  for (auto tipo : {standin::folhaRuim::hostErrado, standin::folhaRuim::expirada, standin::folhaRuim::autoassinada}) {
    auto folha = standin::gerarFolha(*ca, tipo);
    ASSERT_TRUE(folha) << folha.error();
    ruins[tipo] = iniciarSite(*folha);
    ASSERT_NE(ruins[tipo], nullptr);
  }

  teste::pastaTemporaria t;
  const fs::path registro = t / "registro";
  app jogo;
  jogo.exe = t / "brasaforte";
  teste::escreverScript(jogo.exe, teste::scriptQueRegistra(registro));

  const auto limite20 = milliseconds(limiteHttp);
  const auto curto = milliseconds(2s);  // stands in for the shared 20 s client where the row says so
  struct {
    std::string nome;
    standin::resposta resposta;
    std::string esperado;  // "" = the game process was started
    milliseconds limite;   // the client's overall limit
  } casos[] = {
      // Any final status below 500 counts as a working site, whatever the class.
      {"204", standin::fixa(204), "", limite20},
      {"302 sem Location", standin::fixa(302, "", "text/html"), "", limite20},
      {"410", standin::fixa(410, "", "text/html"), "", limite20},
      {"503", standin::fixa(503, "", "text/html"), textoManutencao, limite20},
      {"laço de redirecionamentos", standin::redirecao(1000, "/"), textoConexao, limite20},
      {"redirecionado para ftp", standin::redirecao(1, "ftp://127.0.0.1/jogar/"), textoConexao, limite20},
      // The body is never read: its faults do not matter.
      {"bomba gzip", standin::bombaGzip(std::int64_t{200} << 20), "", limite20},
      {"corpo truncado", standin::truncada(5000, 1000), "", limite20},
      {"conexão reiniciada no corpo", standin::cortada(5000, 1000), "", limite20},
      {"corpo gotejando", standin::lenta(std::string(400, 'x'), 1, 100ms), "", limite20},
      {"resposta que nunca começa", standin::pendente(), textoConexao, limite20},
      {"resposta que nunca começa (cliente de 2 s)", standin::pendente(), textoConexao, curto},
      {"certificado de outro host", standin::redirecao(1, ruins[standin::folhaRuim::hostErrado]->urlHttps("/jogar/")),
       textoConexao, limite20},
      {"certificado expirado", standin::redirecao(1, ruins[standin::folhaRuim::expirada]->urlHttps("/jogar/")),
       textoConexao, limite20},
      {"certificado autoassinado", standin::redirecao(1, ruins[standin::folhaRuim::autoassinada]->urlHttps("/jogar/")),
       textoConexao, limite20},
  };
  const clienteHttp base = jogo.http;
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove(registro);
    site->definir("/jogar/", c.resposta);
    jogo.http = base.comLimite(c.limite);

    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(jogo.jogar(), c.esperado);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_LE(duracao, c.limite + c.limite / 2) << std::chrono::duration_cast<milliseconds>(duracao).count() << " ms";

    // A started game records itself; otherwise nothing may appear (watched for a short quiet stretch).
    if (c.esperado.empty())
      EXPECT_TRUE(teste::esperarRegistro(registro)) << "o jogo não foi iniciado";
    else
      EXPECT_FALSE(teste::esperarRegistro(registro, 300ms)) << "um jogo foi iniciado";
  }
  for (auto& [tipo, ruim] : ruins) EXPECT_TRUE(ruim->requisicoes().empty()) << "um pedido passou pelo TLS recusado";
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

}  // namespace
}  // namespace brasaforte
