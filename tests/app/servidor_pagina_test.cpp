// The loopback page server over real sockets: files, types, lengths, redirect, HEAD, ranges, 404s,
// methods, the Host check, and two servers at once.
#include "servidor_pagina.hpp"

#include <gtest/gtest.h>

#include "apoio.hpp"

namespace brasaforte {
namespace {

using teste::pedido;
using teste::trocar;

class ServidorPagina : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = servidor.iniciar();
    ASSERT_TRUE(r) << r.error();
    endereco = *r;
    ASSERT_TRUE(endereco.starts_with("127.0.0.1:")) << endereco;
    porta = std::stoi(endereco.substr(10));
    ASSERT_GT(porta, 0);
  }

  std::optional<teste::respostaHttp> pedir(std::string_view metodo, std::string_view alvo,
                                           std::string_view extras = "") {
    return trocar(porta, pedido(metodo, alvo, endereco.c_str(), extras));
  }

  servidorPagina servidor;
  std::string endereco;
  int porta = 0;
};

std::string doFonte(const char* nome) { return teste::ler(std::filesystem::path(PASTA_UI) / nome); }

void semCache(const teste::respostaHttp& r) {
  for (const char* c : {"last-modified", "etag", "cache-control", "expires"}) EXPECT_FALSE(r.tem(c)) << c;
}

TEST_F(ServidorPagina, ServesEachPageFileWithItsTypeAndLengthAndNoCachingHeaders) {
  struct {
    const char* alvo;
    const char* arquivo;
    const char* tipo;
  } casos[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/fundo.jpg", "fundo.jpg", "image/jpeg"},
      {"/logo.png", "logo.png", "image/png"},
      {"/?x=1", "index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    const std::string esperado = doFonte(c.arquivo);
    ASSERT_FALSE(esperado.empty());
    auto r = pedir("GET", c.alvo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->valor("content-type"), c.tipo);
    EXPECT_EQ(r->valor("content-length"), std::to_string(esperado.size()));
    EXPECT_TRUE(r->corpo == esperado);
    semCache(*r);
  }
}

TEST_F(ServidorPagina, RedirectsIndexHtmlToTheRoot) {
  for (const char* alvo : {"/index.html", "/index.html?a=b"}) {
    SCOPED_TRACE(alvo);
    auto r = pedir("GET", alvo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 301);
    EXPECT_EQ(r->valor("location"), "./");
  }
}

TEST_F(ServidorPagina, AnswersHeadWithTheHeadersAndNoBody) {
  auto r = pedir("HEAD", "/logo.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->valor("content-type"), "image/png");
  EXPECT_EQ(r->valor("content-length"), std::to_string(doFonte("logo.png").size()));
  EXPECT_TRUE(r->corpo.empty());
  semCache(*r);
}

TEST_F(ServidorPagina, AnswersByteRangesWithPartialContent) {
  const std::string fundo = doFonte("fundo.jpg");
  ASSERT_GT(fundo.size(), 200u);
  const auto n = fundo.size();
  struct {
    std::string faixa;
    std::size_t de, ate;  // inclusive
  } casos[] = {
      {"bytes=0-99", 0, 99},
      {"bytes=0-0", 0, 0},
      {"bytes=100-", 100, n - 1},
      {"bytes=-50", n - 50, n - 1},
      {"bytes=-" + std::to_string(n + 5), 0, n - 1},
      {"bytes=10-" + std::to_string(n + 1000), 10, n - 1},
      {"bytes=" + std::to_string(n - 1) + "-", n - 1, n - 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.faixa);
    for (const char* metodo : {"GET", "HEAD"}) {
      SCOPED_TRACE(metodo);
      auto r = pedir(metodo, "/fundo.jpg", "Range: " + c.faixa + "\r\n");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 206);
      EXPECT_EQ(r->valor("content-type"), "image/jpeg");
      EXPECT_EQ(r->valor("content-range"),
                "bytes " + std::to_string(c.de) + "-" + std::to_string(c.ate) + "/" + std::to_string(n));
      EXPECT_EQ(r->valor("content-length"), std::to_string(c.ate - c.de + 1));
      const std::string esperado = std::string(metodo) == "GET" ? fundo.substr(c.de, c.ate - c.de + 1) : "";
      EXPECT_EQ(r->corpo.size(), esperado.size());
      EXPECT_TRUE(r->corpo == esperado);
      semCache(*r);
    }
  }
}

TEST_F(ServidorPagina, IgnoresARangeItCannotHonourAndSendsTheWholeFile) {
  const std::string logo = doFonte("logo.png");
  for (const char* faixa : {"bytes=0-1,5-9", "bytes=9-2", "items=0-1", "bytes=a-b", "bytes=", "bytes=--1"}) {
    SCOPED_TRACE(faixa);
    auto r = pedir("GET", "/logo.png", std::string("Range: ") + faixa + "\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(r->tem("content-range"));
    EXPECT_EQ(r->valor("content-length"), std::to_string(logo.size()));
    EXPECT_TRUE(r->corpo == logo);
  }
}

TEST_F(ServidorPagina, RefusesARangeBeyondTheEnd) {
  const auto n = doFonte("fundo.jpg").size();
  for (const std::string& faixa : {"bytes=" + std::to_string(n) + "-", "bytes=" + std::to_string(n + 10) + "-20000000",
                                  std::string("bytes=-0")}) {
    SCOPED_TRACE(faixa);
    auto r = pedir("GET", "/fundo.jpg", "Range: " + faixa + "\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 416);
    EXPECT_EQ(r->valor("content-range"), "bytes */" + std::to_string(n));
    EXPECT_TRUE(r->corpo.empty());
  }
}

TEST_F(ServidorPagina, AnswersNotFoundForAnyOtherPath) {
  struct {
    const char* alvo;
    int status;
  } casos[] = {
      {"/noticias.json", 404}, {"/ui/index.html", 404}, {"/../CMakeLists.txt", 404}, {"/fundo.jpg/x", 404},
      {"/index.htm", 404},     {"/INDEX.HTML", 404},    {"/ui/", 404},               {"//logo.png", 404},
      {"/icone.png", 404},     {"/x/index.html", 404},  {"/logo.png/", 404},         {"/%2e%2e/CMakeLists.txt", 404},
      {"/logo.png%00", 400},  // libsoup refuses the URI itself
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    auto r = pedir("GET", c.alvo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_FALSE(r->tem("content-range"));
    EXPECT_EQ(r->valor("content-type").find("image/"), std::string::npos);
    EXPECT_EQ(r->corpo.find("<html"), std::string::npos);
  }
}

TEST_F(ServidorPagina, AnswersMethodNotAllowedForMethodsOtherThanGetAndHead) {
  for (const char* metodo : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    SCOPED_TRACE(metodo);
    auto r = pedir(metodo, "/", "Content-Length: 0\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->valor("allow"), "GET, HEAD");
    EXPECT_TRUE(r->corpo.empty());
  }
}

TEST_F(ServidorPagina, RefusesAForeignOrMissingHost) {
  const std::string outraPorta = "127.0.0.1:" + std::to_string(porta == 65535 ? 1 : porta + 1);
  const std::string localhost = "localhost:" + std::to_string(porta);
  struct {
    const char* host;
    const char* extras;
  } casos[] = {
      {localhost.c_str(), ""},
      {"evil.example", ""},
      {"127.0.0.1", ""},
      {outraPorta.c_str(), ""},
      {nullptr, ""},
      {endereco.c_str(), ("Host: evil.example\r\n")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.host ? c.host : "(sem Host)");
    SCOPED_TRACE(c.extras);
    for (const char* alvo : {"/", "/logo.png", "/index.html"}) {
      SCOPED_TRACE(alvo);
      auto r = trocar(porta, pedido("GET", alvo, c.host, c.extras));
      ASSERT_TRUE(r);
      // A request without Host is already malformed for HTTP/1.1: libsoup answers 400 before us.
      if (c.host)
        EXPECT_EQ(r->status, 403);
      else
        EXPECT_TRUE(r->status == 400 || r->status == 403) << r->status;
      EXPECT_TRUE(r->corpo.empty());
      EXPECT_FALSE(r->tem("location"));
    }
  }
}

TEST_F(ServidorPagina, ServesSeveralRequestsOnOneKeptAliveConnection) {
  // Two requests in one write; the second closes the connection.
  const std::string dois = pedido("GET", "/logo.png", endereco.c_str());
  const std::string primeiro = "GET /fundo.jpg HTTP/1.1\r\nHost: " + endereco + "\r\n\r\n";
  auto r = trocar(porta, primeiro + dois);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->valor("content-type"), "image/jpeg");
  // The rest of the stream holds the second response, whole.
  const std::string logo = doFonte("logo.png");
  EXPECT_NE(r->corpo.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_TRUE(r->corpo.ends_with(logo));
  EXPECT_EQ(r->corpo.find("HTTP/1.1 200"), doFonte("fundo.jpg").size());
}

TEST(ServidorPaginaDois, TwoServersListenOnDifferentPortsAtOnce) {
  servidorPagina a, b;
  auto ea = a.iniciar();
  auto eb = b.iniciar();
  ASSERT_TRUE(ea) << ea.error();
  ASSERT_TRUE(eb) << eb.error();
  EXPECT_NE(*ea, *eb);
  for (const auto& e : {*ea, *eb}) {
    SCOPED_TRACE(e);
    auto r = trocar(std::stoi(e.substr(10)), pedido("GET", "/", e.c_str()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  // Each one answers only to its own address.
  auto cruzado = trocar(std::stoi(ea->substr(10)), pedido("GET", "/", eb->c_str()));
  ASSERT_TRUE(cruzado);
  EXPECT_EQ(cruzado->status, 403);
}

TEST(ServidorPaginaDois, StopsCleanlyAndRefusesASecondStart) {
  servidorPagina s;
  auto e = s.iniciar();
  ASSERT_TRUE(e) << e.error();
  auto de_novo = s.iniciar();
  EXPECT_FALSE(de_novo);
  const int porta = std::stoi(e->substr(10));
  s.parar();
  EXPECT_FALSE(trocar(porta, pedido("GET", "/", e->c_str())));
  s.parar();  // twice is harmless
}

TEST(ServidorPaginaDois, StopsRightAfterStarting) {
  for (int i = 0; i < 20; ++i) {
    servidorPagina s;
    ASSERT_TRUE(s.iniciar());
  }
}

}  // namespace
}  // namespace brasaforte
