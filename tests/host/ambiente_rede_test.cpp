// The environment's proxy variables as both clients read them, the web views and the HTTP client in one
// process: "*" among the exceptions sends neither through a proxy, the launcher's window never goes
// through one, and a SOCKS5 proxy, named socks5:// or socks5h://, resolves the site's name itself.
//
// The variables are read once per process: each test here runs in a process of its own, inside a
// network namespace with only loopback (ambiente.sh --rede-propria), since a request that goes direct
// to the site's name must fail here rather than reach the real one.
#include <gtest/gtest.h>
#include <ifaddrs.h>

#include <cstdlib>
#include <fstream>

#include "apoio.hpp"
#include "constantes.hpp"
#include "http.hpp"
#include "standin.hpp"
#include "vinculo.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

// True when the only network interface is loopback: nothing sent direct can leave the machine.
bool soLoopback() {
  ifaddrs* lista = nullptr;
  if (::getifaddrs(&lista) != 0) return false;
  bool so = true;
  for (ifaddrs* i = lista; i; i = i->ifa_next)
    if (std::string(i->ifa_name) != "lo") so = false;
  ::freeifaddrs(lista);
  return so;
}

// Runs the loop until the page's title starts with "fim:" (its rest is returned) or the load fails
// ("falhou: " and WebKit's text).
std::string esperarPagina(janela& w) {
  struct estado {
    janela* w;
    std::string falha;
  } e{&w, {}};
  teste::falhasDeCarga falhas([&](const GError* erro) {
    if (!e.falha.empty()) return;
    e.falha = erro ? erro->message : "?";
    e.w->terminar();
  });
  auto titulo = teste::esperarTitulo(w);
  return e.falha.empty() ? titulo : "falhou: " + e.falha;
}

class AmbienteDeRede : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(soLoopback()) << "rode num namespace de rede só com loopback (ambiente.sh --rede-propria)";
    fs::create_directories(site_ / "jogar");
    std::ofstream(site_ / "jogar" / "index.html") << "<script>document.title = 'fim:jogo';</script>";
    auto s = standin::site::iniciar({.pasta = site_, .certificados = fs::path(caExtra).parent_path()});
    ASSERT_TRUE(s) << s.error();
    standin_ = std::move(*s);
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
  }

  std::unique_ptr<janela> abrir(const std::string& origemPermitida = {}) {
    ajustesJanela a;
    a.largura = 800;
    a.altura = 600;
    a.perfil = perfil_.caminho() / std::to_string(++janelas_);
    a.origemPermitida = origemPermitida;
    auto w = janela::criar(a);
    EXPECT_TRUE(w) << w.error();
    return w ? std::move(*w) : nullptr;
  }

  std::string urlSite(const std::string& caminho) const { return "https://" + std::string(dominioOficial) + caminho; }

  teste::pastaTemporaria pasta_, perfil_;
  fs::path site_ = pasta_.caminho() / "site";
  std::unique_ptr<standin::site> standin_;
  teste::servidorPaginas paginas_;
  int janelas_ = 0;
};

TEST_F(AmbienteDeRede, AsteriscoEmNoProxyDispensaOProxyNosDoisClientes) {
  ::setenv("HTTPS_PROXY", standin_->urlProxy().c_str(), 1);
  ::setenv("HTTP_PROXY", standin_->urlProxy().c_str(), 1);
  ::setenv("NO_PROXY", "*", 1);
  paginas_.pagina("/", "<script>document.title = 'fim:direto';</script>");

  // The game window: loopback and the site's name both go direct (the name then does not resolve here).
  auto jogo = abrir();
  ASSERT_TRUE(jogo);
  jogo->navegar(paginas_.origem() + "/");
  EXPECT_EQ(esperarPagina(*jogo), "direto");
  jogo->navegar(urlSite("/jogar/"));
  EXPECT_TRUE(esperarPagina(*jogo).starts_with("falhou: ")) << "a página do jogo veio de algum lugar";
  jogo.reset();

  // The HTTP client agrees.
  const auto r = clienteHttp(std::chrono::seconds(10)).get(urlSite("/jogar/"), receptor{});
  EXPECT_FALSE(r) << "status " << *r;

  // The launcher's window reaches its own origin direct, bridge and all.
  auto launcher = abrir(paginas_.origem());
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(launcher->vincular("eco", tipada(std::function([](std::string s) { return resposta::valor(s); }))));
  paginas_.pagina("/ponte", "<script>eco('\"ponte\"').then(v => document.title = 'fim:' + v);</script>");
  launcher->navegar(paginas_.origem() + "/ponte");
  EXPECT_EQ(esperarPagina(*launcher), "ponte");

  EXPECT_TRUE(standin_->pedidosProxy().empty()) << standin_->pedidosProxy().front().destino;
  EXPECT_TRUE(standin_->requisicoes().empty());
}

class AmbienteDeRedeSocks : public AmbienteDeRede, public ::testing::WithParamInterface<const char*> {};

TEST_P(AmbienteDeRedeSocks, NomeDoSiteEResolvidoPeloProxyNosDoisClientes) {
  const std::string proxy = std::string(GetParam()) + "://127.0.0.1:" + std::to_string(standin_->portaProxy());
  ::setenv("HTTPS_PROXY", proxy.c_str(), 1);

  std::string corpo;
  receptor r;
  r.dados = [&](std::string_view p) {
    corpo.append(p);
    return true;
  };
  const auto status = clienteHttp(std::chrono::seconds(10)).get(urlSite("/jogar/"), r);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 200);

  auto jogo = abrir();
  ASSERT_TRUE(jogo);
  jogo->navegar(urlSite("/jogar/"));
  EXPECT_EQ(esperarPagina(*jogo), "jogo");

  // Both asked the proxy for the name itself; the site saw both requests come through it.
  const auto pedidos = standin_->pedidosProxy();
  ASSERT_GE(pedidos.size(), 2u);
  for (const auto& p : pedidos) {
    SCOPED_TRACE(p.destino);
    EXPECT_EQ(p.protocolo, "socks5");
    EXPECT_EQ(p.destino, std::string(dominioOficial) + ":443");
    EXPECT_TRUE(p.porNome);
  }
  const auto requisicoes = standin_->requisicoes();
  ASSERT_EQ(requisicoes.size(), 2u);
  for (const auto& q : requisicoes) EXPECT_TRUE(q.viaProxy);
}

INSTANTIATE_TEST_SUITE_P(Esquemas, AmbienteDeRedeSocks, ::testing::Values("socks5h", "socks5"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace brasaforte
