// The proxy choice from the environment, shared by the HTTP client and the web views: a table of
// variables and what both clients are then given.
#include "proxy_ambiente.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace brasaforte {
namespace {

const char* const variaveis[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"};

TEST(ProxyAmbiente, AsteriscoDispensaOsProxiesESocks5SempreResolveNoProxy) {
  const std::string loopback = "localhost,127.0.0.0/8,::1";
  const struct {
    const char* nome;
    std::map<std::string, std::string> ambiente;
    proxiesAmbiente esperado;
  } casos[] = {
      {"nada", {}, {"", "", loopback}},
      {"maiúsculas vencem", {{"HTTPS_PROXY", "http://a:1"}, {"https_proxy", "http://b:2"}, {"http_proxy", "http://c:3"}},
       {"http://a:1", "http://c:3", loopback}},
      {"sem esquema é http", {{"HTTPS_PROXY", "a:3128"}}, {"http://a:3128", "", loopback}},
      {"esquema em maiúsculas", {{"HTTPS_PROXY", "HTTP://a:1"}}, {"http://a:1", "", loopback}},
      {"espaços em volta", {{"HTTPS_PROXY", " http://a:1 "}}, {"http://a:1", "", loopback}},
      {"socks5h fica", {{"HTTPS_PROXY", "socks5h://s:1080"}}, {"socks5h://s:1080", "", loopback}},
      {"socks5 resolve no proxy", {{"HTTPS_PROXY", "socks5://s:1080"}, {"HTTP_PROXY", "SOCKS5://u:p@s:1080"}},
       {"socks5h://s:1080", "socks5h://u:p@s:1080", loopback}},
      {"exceções antes do loopback", {{"HTTPS_PROXY", "http://a:1"}, {"NO_PROXY", " x.com ,, .y.org,"}},
       {"http://a:1", "", "x.com,.y.org," + loopback}},
      {"no_proxy minúsculo", {{"HTTPS_PROXY", "http://a:1"}, {"no_proxy", "x.com"}}, {"http://a:1", "", "x.com," + loopback}},
      {"asterisco sozinho", {{"HTTPS_PROXY", "http://a:1"}, {"HTTP_PROXY", "http://a:1"}, {"NO_PROXY", "*"}},
       {"", "", loopback}},
      {"asterisco na lista", {{"HTTPS_PROXY", "http://a:1"}, {"no_proxy", "x.com, * "}}, {"", "", "x.com," + loopback}},
      {"asterisco como sufixo não é curinga", {{"HTTPS_PROXY", "http://a:1"}, {"NO_PROXY", "*.x.com"}},
       {"http://a:1", "", "*.x.com," + loopback}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* v : variaveis) ::unsetenv(v);
    for (const auto& [nome, valor] : c.ambiente) ::setenv(nome.c_str(), valor.c_str(), 1);
    const auto p = lerProxyAmbiente();
    EXPECT_EQ(p.https, c.esperado.https);
    EXPECT_EQ(p.http, c.esperado.http);
    EXPECT_EQ(p.excecoes, c.esperado.excecoes);
  }
  for (const char* v : variaveis) ::unsetenv(v);
}

}  // namespace
}  // namespace brasaforte
