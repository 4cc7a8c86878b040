// The environment's proxies as the browser's arguments: the same choice as the HTTP client's, in the
// browser's syntax, and nothing that could add an argument of its own.
#include <gtest/gtest.h>

#include "proxy_navegador.hpp"

namespace {

TEST(ProxyNavegador, ArgumentosDoAmbiente) {
  const std::string loopback = "localhost;*.localhost;127.0.0.0/8;[::1]";
  const struct {
    const char* nome;
    brasaforte::proxiesAmbiente p;  // as lerProxyAmbiente() leaves it: loopback already in the list
    std::string esperado;
  } casos[] = {
      {"sem proxy", {"", "", "localhost,127.0.0.0/8,::1"}, ""},
      {"só https", {"127.0.0.1:3128", "", "localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"https=127.0.0.1:3128\" --proxy-bypass-list=\"" + loopback + "\""},
      {"os dois, com esquema e barra", {"http://proxy.corp:8080/", "proxy.corp:8081", "localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"https=http://proxy.corp:8080;http=proxy.corp:8081\" --proxy-bypass-list=\"" + loopback + "\""},
      {"credenciais ficam de fora", {"http://ana:segredo@proxy.corp:8080", "", "localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"https=http://proxy.corp:8080\" --proxy-bypass-list=\"" + loopback + "\""},
      {"exceções: nomes com subdomínios, ponto inicial, IPs, faixas e IPv6",
       {"p:1", "", " intranet.example, .corp.example,10.1.2.3,192.168.0.0/16,[fe80::1],localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"https=p:1\" --proxy-bypass-list=\"intranet.example;*.intranet.example;corp.example;"
       "*.corp.example;10.1.2.3;192.168.0.0/16;[fe80::1];" + loopback + "\""},
      {"NO_PROXY=* : nada passa por proxy", {"p:1", "p:2", "*"}, ""},
      {"um proxy que tentaria outro argumento é descartado",
       {"p:1 --remote-debugging-port=9222", "p:2", "localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"http=p:2\" --proxy-bypass-list=\"" + loopback + "\""},
      {"uma exceção com aspas é descartada", {"p:1", "", "a\"b,localhost,127.0.0.0/8,::1"},
       "--proxy-server=\"https=p:1\" --proxy-bypass-list=\"" + loopback + "\""},
      {"só proxies inválidos: nenhum argumento", {"p 1", "\"p\"", "localhost,127.0.0.0/8,::1"}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(brasaforte::argumentosProxy(c.p), c.esperado);
  }
}

}  // namespace
