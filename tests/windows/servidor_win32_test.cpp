// The page server's Winsock backend over real loopback sockets: the same answers as the Linux one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio_win32.hpp"
#include "arquivos_ui.hpp"
#include "servidor_pagina.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ServidorPaginaWin32, AnswersLikeTheLinuxServer) {
  servidorPagina s(arquivosUi());
  auto endereco = s.iniciar();
  ASSERT_TRUE(endereco) << endereco.error();
  ASSERT_THAT(*endereco, StartsWith("127.0.0.1:"));
  const int porta = std::stoi(endereco->substr(10));
  const std::string host = "Host: " + *endereco + "\r\n";
  const auto& index = arquivosUi().at("index.html").dados;
  const struct {
    std::string pedido;
    std::string inicio;
    std::string trecho;
  } casos[] = {
      {"GET / HTTP/1.1\r\n" + host, "HTTP/1.1 200 ", "Content-Length: " + std::to_string(index.size())},
      {"GET /index.html HTTP/1.1\r\n" + host, "HTTP/1.1 301 ", "Location: ./"},
      {"GET /logo.png?x=1 HTTP/1.1\r\n" + host, "HTTP/1.1 200 ", "Content-Type: image/png"},
      {"GET /nada.txt HTTP/1.1\r\n" + host, "HTTP/1.1 404 ", ""},
      {"GET / HTTP/1.1\r\nHost: outro:1\r\n", "HTTP/1.1 403 ", ""},
      {"GET / HTTP/1.1\r\n", "HTTP/1.1 403 ", ""},
      {"GET / HTTP/1.1\r\n" + host + host, "HTTP/1.1 403 ", ""},
      {"POST / HTTP/1.1\r\n" + host, "HTTP/1.1 405 ", "Allow: GET, HEAD"},
      {"GET / HTTP/1.1\r\n" + host + "Range: bytes=0-9\r\n", "HTTP/1.1 206 ", "Content-Range: bytes 0-9/"},
      {"GET / HTTP/1.1\r\n" + host + "Range: bytes=999999999-\r\n", "HTTP/1.1 416 ", ""},
      {"lixo\r\n", "HTTP/1.1 400 ", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pedido);
    const auto r = teste::trocarHttp(porta, c.pedido + "Connection: close\r\n\r\n");
    EXPECT_THAT(r, StartsWith(c.inicio));
    EXPECT_THAT(r, HasSubstr(c.trecho));
  }
  // The body of the root is index.html; HEAD sends the same headers and no body.
  auto r = teste::trocarHttp(porta, "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), index);
  r = teste::trocarHttp(porta, "HEAD / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), "");
  // One request per connection, as on Linux: a second one sent on the same connection is not answered.
  r = teste::trocarHttp(porta, "GET /logo.png HTTP/1.1\r\n" + host + "\r\nGET / HTTP/1.1\r\n" + host +
                                   "Connection: close\r\n\r\n");
  EXPECT_EQ(r.find("HTTP/1.1 200 "), 0u);
  EXPECT_THAT(r, HasSubstr("Connection: close\r\n"));
  EXPECT_EQ(r.find("HTTP/1.1 200 ", 10), std::string::npos);
}

TEST(ServidorPaginaWin32, TwoServersListenOnTheirOwnPorts) {
  servidorPagina a(arquivosUi()), b(arquivosUi());
  auto ea = a.iniciar(), eb = b.iniciar();
  ASSERT_TRUE(ea && eb);
  EXPECT_NE(*ea, *eb);
}

}  // namespace
}  // namespace brasaforte
