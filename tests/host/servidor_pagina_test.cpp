// The loopback page server over real sockets: files, types, lengths, redirect, HEAD, ranges, 404s,
// methods, the Host check, refusals on the head alone, the connection limit and deadlines, and two
// servers at once. The same suite runs against the libsoup backend on Linux and, built for Windows,
// against the Winsock one under Wine.
#include "arquivos_ui.hpp"
#include "servidor_pagina.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/http_cru.hpp"
#include "apoio/pagina_build.hpp"

namespace brasaforte {
namespace {

using namespace std::chrono_literals;
using teste::pedido;
using teste::trocar;

// Polls `condicao` until it holds (true) or a hang guard passes (false); never a speed requirement.
bool esperarAte(const std::function<bool()>& condicao) {
  // The condition is tested before the deadline, so one that already holds returns true without
  // sleeping. The steady clock keeps changes to the system's time from shortening or stretching
  // the 30 s.
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int portaDe(const std::string& endereco) { return std::stoi(endereco.substr(endereco.rfind(':') + 1)); }

// GoogleTest builds a new fixture for each TEST_F, so each such test has its own running server
// and port. Tests that need other limits, two servers or control over starting and stopping use
// plain TEST and build their own.
class ServidorPagina : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the bodies can rely on `endereco`
  // and `porta` being set.
  void SetUp() override {
    auto r = servidor.iniciar();
    ASSERT_TRUE(r) << r.error();
    endereco = *r;
    ASSERT_TRUE(endereco.starts_with("127.0.0.1:")) << endereco;
    porta = std::stoi(endereco.substr(10));
    ASSERT_GT(porta, 0);
  }

  // Sends the server's own address as Host, so what a test sees comes from the target, method or
  // extras and not from the Host check. `extras` holds whole header lines, each ending in \r\n.
  // The result may be empty, so callers assert it before reading it.
  std::optional<teste::respostaHttp> pedir(std::string_view metodo, std::string_view alvo,
                                           std::string_view extras = "") {
    return trocar(porta, pedido(metodo, alvo, endereco.c_str(), extras));
  }

  servidorPagina servidor{arquivosUi()};
  std::string endereco;
  int porta = 0;
};

// The page file as the build embeds it from the source tree.
std::string doFonte(const char* nome) {
  // Binary mode keeps Windows from translating line ends, which would change both the bytes and
  // the length compared. A file that cannot be opened gives an empty string, not an error.
  std::ifstream f(std::filesystem::path(PASTA_UI) / nome, std::ios::binary);
  std::string fonte{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  // Only index.html is altered by the build, so only it goes through `paginaDaBuild`; the images
  // are expected byte for byte.
  return std::string_view(nome) == "index.html" ? teste::paginaDaBuild(std::move(fonte)) : fonte;
}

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
    // Without this, a source file that could not be read would match an empty answer and the case
    // would pass.
    ASSERT_FALSE(esperado.empty());
    auto r = pedir("GET", c.alvo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->valor("content-type"), c.tipo);
    EXPECT_EQ(r->valor("content-length"), std::to_string(esperado.size()));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, whole images among
    // them, when they differ.
    EXPECT_TRUE(r->corpo == esperado);
    semCache(*r);
  }
}

// The relative "./" resolves against the requested path: "/a/b/index.html" leads to "/a/b/" and
// "/index.html?a=b" to "/", without the query. The folder need not be served: "/ui/index.html"
// redirects although "/ui/" itself is a 404 below.
TEST_F(ServidorPagina, RedirectsAnyPathEndingInIndexHtmlToItsFolder) {
  for (const char* alvo : {"/index.html", "/index.html?a=b", "/ui/index.html", "/x/index.html", "/a/b/index.html",
                           "//index.html", "/ui/index.html?x=1"}) {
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
  // The length is that of the file a GET would send, not of the empty body that HEAD brings.
  EXPECT_EQ(r->valor("content-length"), std::to_string(doFonte("logo.png").size()));
  EXPECT_TRUE(r->corpo.empty());
  semCache(*r);
}

TEST_F(ServidorPagina, AnswersByteRangesWithPartialContent) {
  const std::string fundo = doFonte("fundo.jpg");
  // Keeps the ranges below inside the file: "bytes=100-" needs a byte 100, and n - 50 is unsigned
  // and would wrap on a file shorter than 50 bytes.
  ASSERT_GT(fundo.size(), 200u);
  const auto n = fundo.size();
  // With n = 1000: "bytes=-50" is the last 50 bytes, 950 to 999; "bytes=-1005" asks for more than
  // there is and gives the whole file, 0 to 999; "bytes=10-2000" has its end cut to 999.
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
      // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes and 0-0 is one. HEAD announces
      // the same length with no body.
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
  // Several ranges, an end before the start, another unit, letters for numbers, nothing at all and
  // a doubled minus: each is treated as if no Range had been sent. A single range that merely lies
  // outside the file gets a 416 instead, in the next test.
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
  // Names match exactly, so a change of case, a trailing slash or a further segment is a 404. A
  // doubled slash is refused before logo.png, though "//index.html" redirects, because there only
  // the path's ending counts.
  struct {
    const char* alvo;
    int status;
  } casos[] = {
      {"/noticias.json", 404}, {"/xindex.html", 404},   {"/../CMakeLists.txt", 404}, {"/fundo.jpg/x", 404},
      {"/index.htm", 404},     {"/INDEX.HTML", 404},    {"/ui/", 404},               {"//logo.png", 404},
      {"/icone.png", 404},     {"/x/INDEX.html", 404},  {"/logo.png/", 404},         {"/%2e%2e/CMakeLists.txt", 404},
      {"/index.html/", 404},   {"/ui/index.html.", 404},
      {"/logo.png%00", 400},  // a NUL in the path: a malformed request
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    auto r = pedir("GET", c.alvo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_FALSE(r->tem("content-range"));
    // Together with the next check, this catches a page or image sent under an error status.
    EXPECT_EQ(r->valor("content-type").find("image/"), std::string::npos);
    EXPECT_EQ(r->corpo.find("<html"), std::string::npos);
  }
}

TEST_F(ServidorPagina, AnswersMethodNotAllowedForMethodsOtherThanGetAndHead) {
  for (const char* metodo : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    SCOPED_TRACE(metodo);
    // An explicit zero length means no body is announced, so the method alone accounts for the
    // 405.
    auto r = pedir(metodo, "/", "Content-Length: 0\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->valor("allow"), "GET, HEAD");
    EXPECT_TRUE(r->corpo.empty());
  }
}

TEST_F(ServidorPagina, RefusesAForeignOrMissingHost) {
  // The neighbouring port, kept in range: 8080 gives 8081, while 65535 gives 1 because 65536 is no
  // port.
  const std::string outraPorta = "127.0.0.1:" + std::to_string(porta == 65535 ? 1 : porta + 1);
  const std::string localhost = "localhost:" + std::to_string(porta);
  // Host must be the exact address with its port: another name for the same machine, the address
  // without a port and a neighbouring port are all refused. A null host sends no Host line; the
  // last case adds a second, foreign Host to the right one.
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
      // "/index.html" would otherwise redirect, so this shows that the Host check comes before the
      // redirect.
      EXPECT_FALSE(r->tem("location"));
    }
  }
}

TEST_F(ServidorPagina, RefusesOnTheHeadAloneAndClosesWithoutReadingTheBody) {
  const std::string umGiB = "Content-Length: 1073741824\r\n";
  const std::string outroNome = "localhost:" + std::to_string(porta);
  // The cases also fix the order of the checks. A foreign Host gives 403 whatever the method or
  // body; then a method other than GET or HEAD gives 405, even with a body announced; only then
  // does a body announced on GET or HEAD give 413.
  struct {
    const char* metodo;
    const char* host;  // null: the server's own address
    std::string extras;
    int status;
  } casos[] = {
      {"POST", nullptr, umGiB, 405},
      {"PUT", nullptr, umGiB, 405},
      {"POST", nullptr, "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n", 405},
      {"POST", "evil.example", umGiB, 403},
      {"GET", outroNome.c_str(), umGiB, 403},
      {"GET", nullptr, "Content-Length: 5\r\n", 413},
      {"HEAD", nullptr, "Content-Length: 1\r\n", 413},
      {"GET", nullptr, "Transfer-Encoding: chunked\r\n", 413},
  };
  // Counted once the server is listening, so its own descriptors are part of the baseline and only
  // those of the connections below can make a difference.
  const int antes = teste::descritoresAbertos();
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.metodo) + " " + (c.host ? c.host : endereco) + " " + c.extras);
    teste::conexaoTeste conexao(porta);
    ASSERT_TRUE(conexao.conectada());
    // The head alone, on a connection left open: the body never comes.
    ASSERT_TRUE(conexao.enviar(std::string(c.metodo) + " / HTTP/1.1\r\nHost: " + (c.host ? c.host : endereco) +
                               "\r\n" + c.extras + "\r\n"));
    ASSERT_TRUE(conexao.esperarFim()) << "o servidor esperou pelo corpo";
    const auto r = teste::lerResposta(conexao.recebido());
    ASSERT_TRUE(r) << conexao.recebido();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->valor("connection"), "close");
    EXPECT_EQ(r->valor("content-length"), "0");
    EXPECT_EQ(r->valor("allow"), c.status == 405 ? "GET, HEAD" : "");
    EXPECT_TRUE(r->corpo.empty()) << r->corpo;  // one answer and nothing after it, no "100 Continue" before
  }
  // Each refused connection let its descriptor go.
  EXPECT_TRUE(esperarAte([&] { return teste::descritoresAbertos() == antes; }))
      << teste::descritoresAbertos() << " descritores, " << antes << " antes";

  // A head that announces no body is served.
  for (const char* extras : {"Content-Length: 0\r\n", "Content-Length: 000\r\n"}) {
    // "000" shows that the length is read as a number: any spelling of zero announces no body.
    SCOPED_TRACE(extras);
    auto r = pedir("GET", "/logo.png", extras);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->corpo.size(), doFonte("logo.png").size());
  }
}

TEST_F(ServidorPagina, ClosesARequestHeadLongerThanTheLimit) {
  const std::string inicio = "GET / HTTP/1.1\r\nHost: " + endereco + "\r\nConnection: close\r\n";
  // The header name and line ends take 13 bytes and the padding leaves out 15, so the head is
  // `tamanho` - 2 bytes: 202 under the limit, then 198 over it. The result of sending is ignored
  // because the server may close before it has taken the whole head.
  for (std::size_t tamanho : {limiteCabecalho - 200, limiteCabecalho + 200}) {
    SCOPED_TRACE(tamanho);
    teste::conexaoTeste conexao(porta);
    (void)conexao.enviar(inicio + "X-Longo: " + std::string(tamanho - inicio.size() - 15, 'a') + "\r\n\r\n");
    ASSERT_TRUE(conexao.esperarFim());
    const auto r = teste::lerResposta(conexao.recebido());
    if (tamanho < limiteCabecalho) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
    } else {
      // Either outcome is accepted for the long head: a close with no readable answer, or an error
      // status. The message reads `r` only when the check fails, and then `r` holds an answer.
      EXPECT_TRUE(!r || r->status >= 400) << r->status;
    }
  }
}

TEST_F(ServidorPagina, AnswersOneRequestPerConnectionAndSaysSo) {
  // Two requests in one write, neither asking to close: the first is answered whole, then the end.
  const std::string umPedido = "GET /fundo.jpg HTTP/1.1\r\nHost: " + endereco + "\r\n\r\n";
  teste::conexaoTeste conexao(porta);
  ASSERT_TRUE(conexao.enviar(umPedido + umPedido));
  ASSERT_TRUE(conexao.esperarFim());
  const auto r = teste::lerResposta(conexao.recebido());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->valor("connection"), "close");
  EXPECT_TRUE(r->corpo == doFonte("fundo.jpg"));  // and no second response after it
}

TEST_F(ServidorPagina, LetsTheDescriptorOfEveryAnsweredConnectionGo) {
  // A client that takes its answer and then closes, as the web view does with its idle connections.
  const int antes = teste::descritoresAbertos();
  // Over 40 rounds, one descriptor kept per connection would leave the count 40 too high.
  for (int i = 0; i < 40; ++i) {
    teste::conexaoTeste conexao(porta);
    ASSERT_TRUE(conexao.enviar("GET /logo.png HTTP/1.1\r\nHost: " + endereco + "\r\n\r\n"));
    const auto r = conexao.esperarResposta();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  // Polled, since the server may let go of a connection a little after the client has its answer.
  EXPECT_TRUE(esperarAte([&] { return teste::descritoresAbertos() == antes; }))
      << teste::descritoresAbertos() << " descritores, " << antes << " antes";
}

TEST(ServidorPaginaLimites, HoldsAtMostTheConnectionLimitAndServesThoseItHolds) {
  // No idle deadline within the test: the limit alone is at work.
  servidorPagina s(arquivosUi(), {.conexoes = limiteConexoes, .prazo = 10min});
  const auto e = s.iniciar();
  ASSERT_TRUE(e) << e.error();
  const int porta = portaDe(*e);
  const int antes = teste::descritoresAbertos();

  // Connections are accepted in the order they were made: the first ones are held.
  std::vector<std::unique_ptr<teste::conexaoTeste>> mantidas, alem;
  // This loop must come first: it takes every place, so the 8 connections made next are the ones
  // over the limit.
  for (std::size_t i = 0; i < limiteConexoes; ++i) mantidas.push_back(std::make_unique<teste::conexaoTeste>(porta));
  for (int i = 0; i < 8; ++i) alem.push_back(std::make_unique<teste::conexaoTeste>(porta));
  // Checked while the held connections are still open. Connecting succeeds even over the limit;
  // the refusal is a close with nothing sent.
  for (auto& c : alem) {
    ASSERT_TRUE(c->conectada());
    ASSERT_TRUE(c->esperarFim()) << "uma conexão além do limite ficou aberta";
    EXPECT_TRUE(c->recebido().empty());
  }
  for (auto& c : mantidas) {
    ASSERT_TRUE(c->enviar(pedido("GET", "/logo.png", e->c_str())));
    ASSERT_TRUE(c->esperarFim());
    const auto r = teste::lerResposta(c->recebido());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  // The client ends must go before the checks below, which expect free places and the starting
  // count of descriptors.
  mantidas.clear();
  alem.clear();

  // Once they are gone there is room again, and no descriptor of theirs is left.
  EXPECT_TRUE(esperarAte([&] {
    const auto r = trocar(porta, pedido("GET", "/", e->c_str()));
    return r && r->status == 200;
  }));
  EXPECT_TRUE(esperarAte([&] { return teste::descritoresAbertos() == antes; }))
      << teste::descritoresAbertos() << " descritores, " << antes << " antes";
}

TEST(ServidorPaginaLimites, ClosesConnectionsThatIdleOrTrickleTheirHead) {
  servidorPagina s(arquivosUi(), {.conexoes = limiteConexoes, .prazo = 1s});
  const auto e = s.iniciar();
  ASSERT_TRUE(e) << e.error();
  const int porta = portaDe(*e);

  {
    SCOPED_TRACE("nada enviado");
    teste::conexaoTeste c(porta);
    ASSERT_TRUE(c.esperarFim());
    EXPECT_TRUE(c.recebido().empty());
  }
  {
    SCOPED_TRACE("cabeçalho a conta-gotas");
    teste::conexaoTeste c(porta);
    ASSERT_TRUE(c.enviar("GET / HTTP/1.1\r\nHost: " + *e + "\r\nX-Lento: "));
    // A byte goes out about every 100 ms, well inside the 1 s deadline, and the header line never
    // ends. The server closes in time only if the deadline covers the whole head and is not
    // renewed by each byte; the 30 s merely stop the loop if it does not.
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (!c.esperarFim(100ms) && std::chrono::steady_clock::now() < limite) (void)c.enviar("a");
    EXPECT_TRUE(c.esperarFim(0ms)) << "o cabeçalho sem fim foi esperado para sempre";
    EXPECT_TRUE(c.recebido().empty());
  }
}

TEST(ServidorPaginaDois, TwoServersListenOnDifferentPortsAtOnce) {
  servidorPagina a(arquivosUi()), b(arquivosUi());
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
  // Sent to the first server's port with the second one's address as Host. The two differ only in
  // the port, so the port must be part of the check.
  ASSERT_TRUE(cruzado);
  EXPECT_EQ(cruzado->status, 403);
}

TEST(ServidorPaginaDois, StopsCleanlyAndRefusesASecondStart) {
  servidorPagina s(arquivosUi());
  auto e = s.iniciar();
  ASSERT_TRUE(e) << e.error();
  // Starting a server that is already running returns an error instead of a second address.
  auto de_novo = s.iniciar();
  EXPECT_FALSE(de_novo);
  const int porta = std::stoi(e->substr(10));
  s.parar();
  EXPECT_FALSE(trocar(porta, pedido("GET", "/", e->c_str())));
  s.parar();  // twice is harmless
}

// No call to `parar`: the server is destroyed just after it starts, so the destructor has to end
// it, whatever stage its start has reached. The 20 rounds give a clash between starting and
// stopping more chances to show.
TEST(ServidorPaginaDois, StopsRightAfterStarting) {
  for (int i = 0; i < 20; ++i) {
    servidorPagina s(arquivosUi());
    ASSERT_TRUE(s.iniciar());
  }
}

}  // namespace
}  // namespace brasaforte
