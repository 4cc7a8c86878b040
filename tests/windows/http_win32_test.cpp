// The WinHTTP client against a scripted plain-HTTP server on loopback: statuses, redirects hop by hop,
// the referrer rule, gzip with the receiver's limits, cut bodies, the time limits.
#include <windows.h>
#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "apoio_win32.hpp"
#include "constantes.hpp"
#include "http.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

const clienteHttp cliente(limiteHttp);

std::string gzip(const std::string& texto) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string saida(deflateBound(&z, texto.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
  z.avail_in = static_cast<uInt>(texto.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  return saida;
}

std::string resposta(int status, const std::string& corpo, const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + corpo;
}

// The request line's target, and one header's value, from a request head.
std::string alvo(const std::string& cabeca) { return cabeca.substr(4, cabeca.find(' ', 4) - 4); }
std::string cabecalho(const std::string& cabeca, const std::string& nome) {
  auto i = cabeca.find("\r\n" + nome + ": ");
  if (i == std::string::npos) return "";
  i += nome.size() + 4;
  return cabeca.substr(i, cabeca.find("\r\n", i) - i);
}

struct roteiro {
  std::mutex m;
  std::vector<std::string> cabecas;
  std::string texto = std::string(300000, 'n') + "fim";
  teste::servidorRoteiro s{[this](const std::string& c) { return responder(c); }};
  std::string base() const { return "http://127.0.0.1:" + std::to_string(s.porta()); }

  std::string responder(const std::string& c) {
    {
      std::lock_guard t(m);
      cabecas.push_back(c);
    }
    const std::string a = alvo(c);
    if (a.starts_with("/salto/")) {  // /salto/N: N more redirects, then /fim
      const int n = std::stoi(a.substr(7));
      return resposta(302, "", "Location: " + (n > 1 ? "/salto/" + std::to_string(n - 1) : std::string("../fim")) + "\r\n");
    }
    if (a == "/fim") return resposta(200, "chegou");
    if (a == "/ftp") return resposta(301, "", "Location: ftp://127.0.0.1/x\r\n");
    if (a == "/sem-destino") return resposta(302, "fica");
    if (a == "/204") return resposta(204, "");
    if (a == "/503") return resposta(503, "manutenção");
    if (a == "/gzip") return resposta(200, gzip(texto), "Content-Encoding: gzip\r\n");
    if (a == "/gzip-quebrado") return resposta(200, "isto não é gzip", "Content-Encoding: gzip\r\n");
    if (a == "/cortado") return "HTTP/1.1 200 X\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(1000, 'c');
    if (a == "/pendurado") return "";
    if (a == "/salto-pendurado") return resposta(302, "", "Location: /pendurado\r\n");
    return resposta(404, "nada");
  }
};

TEST(HttpWin32, FinalStatusBodyAndRedirectsUpToTenRequests) {
  roteiro r;
  std::string corpo;
  receptor rec;
  rec.dados = [&](std::string_view p) {
    corpo.append(p);
    return true;
  };
  const struct {
    std::string caminho;
    long status;
    std::string corpo;
    std::size_t pedidos;
  } casos[] = {{"/fim", 200, "chegou", 1}, {"/salto/9", 200, "chegou", 10}, {"/sem-destino", 302, "fica", 1},
               {"/204", 204, "", 1},      {"/503", 503, "manutenção", 1}, {"/nada", 404, "nada", 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho);
    corpo.clear();
    r.cabecas.clear();
    auto s = cliente.get(r.base() + c.caminho + "#fragmento", rec);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, c.status);
    EXPECT_EQ(corpo, c.corpo);
    EXPECT_EQ(r.cabecas.size(), c.pedidos);
  }
  r.cabecas.clear();
  auto s = cliente.get(r.base() + "/salto/10", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("redirecionamentos demais"));
  EXPECT_EQ(r.cabecas.size(), 10u);
  s = cliente.get(r.base() + "/ftp", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("esquema"));
}

TEST(HttpWin32, SendsReferrerPerHopNoCookiesNoAgentNoCredentialsAndAsksForGzip) {
  roteiro r;
  std::string url = r.base() + "/salto/2";
  url.insert(url.find("//") + 2, "jogador:senha@");
  ASSERT_TRUE(cliente.get(url, {}));
  ASSERT_EQ(r.cabecas.size(), 3u);
  EXPECT_EQ(cabecalho(r.cabecas[0], "Referer"), "");
  EXPECT_EQ(cabecalho(r.cabecas[1], "Referer"), r.base() + "/salto/2");
  EXPECT_EQ(cabecalho(r.cabecas[2], "Referer"), r.base() + "/salto/1");
  for (const auto& c : r.cabecas) {
    EXPECT_EQ(cabecalho(c, "User-Agent"), "");
    EXPECT_EQ(cabecalho(c, "Authorization"), "");
    EXPECT_EQ(cabecalho(c, "Cookie"), "");
    EXPECT_THAT(cabecalho(c, "Accept-Encoding"), HasSubstr("gzip"));
  }
}

TEST(HttpWin32, DecodesGzipAndTheReceiverCountsDecodedBytes) {
  roteiro r;
  std::string corpo;
  receptor rec;
  rec.dados = [&](std::string_view p) {
    corpo.append(p);
    return corpo.size() < 100000;  // a decoded-size limit, as getJSON's
  };
  receptor todo;
  todo.dados = [&](std::string_view p) {
    corpo.append(p);
    return true;
  };
  auto s = cliente.get(r.base() + "/gzip", todo);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(corpo, r.texto);
  corpo.clear();
  s = cliente.get(r.base() + "/gzip", rec);
  ASSERT_TRUE(s) << s.error();  // stopped by the receiver: not a failure
  EXPECT_GE(corpo.size(), 100000u);
  EXPECT_LT(corpo.size(), r.texto.size());
  s = cliente.get(r.base() + "/gzip-quebrado", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("conteúdo compactado inválido"));
}

TEST(HttpWin32, CutBodiesClosedPortsAndBadAddressesFailInPortuguese) {
  roteiro r;
  auto s = cliente.get(r.base() + "/cortado", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("conexão interrompida"));
  int fechada;
  {
    roteiro outro;
    fechada = outro.s.porta();
  }
  s = cliente.get("http://127.0.0.1:" + std::to_string(fechada) + "/", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("conectar"));
  s = cliente.get("isto não é um endereço", {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), HasSubstr("endereço inválido"));
}

// The player reads one line of Portuguese: WinHTTP's numbers stay out of it.
TEST(HttpWin32, ThePlayersTextCarriesNoWinHttpCode) {
  int fechada;
  {
    roteiro outro;
    fechada = outro.s.porta();
  }
  roteiro r;
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(fechada) + "/", r.base() + "/cortado"}) {
    SCOPED_TRACE(url);
    const auto s = cliente.get(url, {});
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error(), Not(HasSubstr("WinHTTP")));
    EXPECT_THAT(s.error(), Not(HasSubstr("(1")));
  }
}

// WinHTTP speaks only to HTTP proxies: a SOCKS or https:// proxy in the environment fails every request
// before anything is sent, in words that say why. ctest runs this with HTTPS_PROXY and HTTP_PROXY set
// to such a proxy and BRASAFORTE_PROXY_ESPERADO to how the text names it (tests/windows/CMakeLists.txt);
// the discovered entry, without them, skips. Nothing is reached: the proxy is refused before connecting.
TEST(HttpWin32, NamesAnEnvironmentProxyItCannotUse) {
  const char* esperado = std::getenv("BRASAFORTE_PROXY_ESPERADO");
  if (esperado == nullptr) GTEST_SKIP() << "run by ctest with a proxy WinHTTP cannot use";
  const std::string d(dominioOficial);
  for (const std::string& url : {"https://" + d + "/noticias.json", "http://" + d + "/"}) {
    SCOPED_TRACE(url);
    const auto s = cliente.get(url, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), std::string(esperado) + " do ambiente não é suportado no Windows; use um proxy http://");
  }
}

// A server that accepts and never answers, over plain HTTP and inside a TLS handshake, and one that
// redirects to it: the client's own deadline ends each request at its limit, even where WinHTTP's
// timeouts do not (under Wine, WinHttpSendRequest waits on such a server for good).
TEST(HttpWin32, AServerThatNeverAnswersTimesOutAtTheLimit) {
  roteiro r;
  const std::string https = "https://127.0.0.1:" + std::to_string(r.s.porta()) + "/";
  r.cabecas.clear();
  const struct {
    std::string url;
    std::size_t pedidos;  // requests the server saw in full
  } casos[] = {{r.base() + "/pendurado", 1}, {https, 0}, {r.base() + "/salto-pendurado", 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    const auto antes = r.s.pedidos();
    const auto inicio = std::chrono::steady_clock::now();
    auto s = cliente.comLimite(2s).get(c.url, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "tempo esgotado");
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 2s) << "ended before its limit";
    EXPECT_EQ(static_cast<std::size_t>(r.s.pedidos() - antes), c.pedidos);
  }
}

// Wine's WinHTTP, which reports the connection to the server only once its TLS handshake is done.
bool sobWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The download's client has 600 s: only the handshake's own 10 s can end a handshake that never
// completes, and the player is told which limit it was. Under Wine the moment of connection is not
// known, and the connect limit (30 s) covers the handshake too.
TEST(HttpWin32, TheTlsHandshakeHasItsOwnTenSeconds) {
  if (sobWine()) GTEST_SKIP() << "Wine's WinHTTP does not report the connection before the handshake";
  roteiro r;
  const auto inicio = std::chrono::steady_clock::now();
  auto s = cliente.comLimite(limiteCopia).get("https://127.0.0.1:" + std::to_string(r.s.porta()) + "/", {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "tempo esgotado no handshake TLS");
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, limiteHandshake);
}

// The limits every request of the launcher runs under.
TEST(HttpWin32, TheLimitsOfTheLaunchersRequests) {
  EXPECT_EQ(cliente.limite(), 20s);
  EXPECT_EQ(limiteHttp, 20s);
  EXPECT_EQ(limiteConfig, 4s);
  EXPECT_EQ(limiteCopia, 600s);
  EXPECT_EQ(limiteConexao, 30s);
  EXPECT_EQ(limiteHandshake, 10s);
  EXPECT_EQ(cliente.comLimite(limiteCopia).limite(), 600s);
}

}  // namespace
}  // namespace brasaforte
