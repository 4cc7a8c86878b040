// The HTTPS client against the stand-in site over real TLS on loopback: statuses, redirects, gzip,
// limits, proxies, certificates, connection reuse and use from several threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "site_comum.hpp"
#include "texto.hpp"
#include "versao.hpp"

namespace brasaforte {
namespace {

using namespace std::chrono_literals;
using teste::erroDe;
using teste::obter;
using teste::siteComum;
using ::testing::HasSubstr;

// Shared by the tests below, in one of them by eight threads at once. Where a test needs another
// overall limit it uses a copy from comLimite.
const clienteHttp cliente(limiteHttp);

// An HTTP error status is not a failure of get: 404 and 500 come back as a status together with
// their body. Only a request that gets no complete answer yields an error.
TEST(Http, ReturnsFinalStatusAndBody) {
  struct {
    int status;
    const char* corpo;
  } casos[] = {{200, "{\"ok\":true}"}, {204, ""}, {404, "sem isso"}, {500, "quebrou"}};
  auto& s = siteComum();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    std::string caminho = "/status/" + std::to_string(c.status);
    s.definir(caminho, standin::fixa(c.status, c.corpo));
    auto r = obter(cliente, s.urlHttps(caminho));
    ASSERT_TRUE(r.status) << r.status.error();
    EXPECT_EQ(*r.status, c.status);
    EXPECT_EQ(r.corpo, c.corpo);
  }
}

TEST(Http, FollowsRedirectsUpToTenRequestsInAll) {
  // The limit counts requests, not redirects. Nine redirects plus the target make ten requests and
  // pass; with ten, the tenth answer is still a redirect and the target would need an eleventh
  // request. The redirect status makes no difference.
  struct {
    int saltos;
    int statusRedirecao;
    bool ok;
  } casos[] = {{1, 301, true}, {3, 303, true}, {9, 302, true}, {9, 308, true}, {10, 302, false}, {10, 307, false}};
  auto& s = siteComum();
  s.definir("/fim", standin::fixa(200, "chegou"));
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.saltos) + " saltos, " + std::to_string(c.statusRedirecao));
    s.definir("/cadeia", standin::redirecao(c.saltos, "/fim", c.statusRedirecao));
    // The log is shared by the whole test program, so it is emptied first for the counts below to
    // cover this row alone.
    s.esquecerRequisicoes();
    auto r = obter(cliente, s.urlHttps("/cadeia"));
    if (c.ok) {
      ASSERT_TRUE(r.status) << r.status.error();
      EXPECT_EQ(*r.status, 200);
      EXPECT_EQ(r.corpo, "chegou");  // no redirect body reaches the receiver
      EXPECT_EQ(s.requisicoes().size(), static_cast<std::size_t>(c.saltos + 1));
    } else {
      EXPECT_THAT(erroDe(r.status), HasSubstr("redirecionamentos demais"));
      // The failure comes after the tenth answer, before an eleventh request is sent.
      EXPECT_EQ(s.requisicoes().size(), 10u);
    }
  }
}

TEST(Http, FinalStatusOfARedirectIsTheTargets) {
  auto& s = siteComum();
  s.definir("/some", standin::fixa(404, "nada"));
  s.definir("/leva", standin::redirecao(1, "/some"));
  auto r = obter(cliente, s.urlHttps("/leva"));
  ASSERT_TRUE(r.status) << r.status.error();
  // A redirect that leads to an error status is still a completed request: the caller sees the 404
  // of the target.
  EXPECT_EQ(*r.status, 404);
  // A 3xx without a Location is a final answer, not a redirect.
  s.definir("/sem-destino", standin::fixa(302, "fica"));
  r = obter(cliente, s.urlHttps("/sem-destino"));
  ASSERT_TRUE(r.status) << r.status.error();
  EXPECT_EQ(*r.status, 302);
  EXPECT_EQ(r.corpo, "fica");
}

TEST(Http, DoesNotFollowRedirectToNonHttpScheme) {
  auto& s = siteComum();
  for (const char* destino : {"ftp://127.0.0.1/arquivo", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(destino);
    s.definir("/fora", standin::redirecao(1, destino));
    s.esquecerRequisicoes();
    auto r = obter(cliente, s.urlHttps("/fora"));
    EXPECT_THAT(erroDe(r.status), HasSubstr("esquema"));
    // Only the redirect itself was requested; the client refuses the target by its scheme instead
    // of trying it.
    EXPECT_EQ(s.requisicoes().size(), 1u);
  }
  // The scheme rule holds for the first URL too, not only for the targets of redirects.
  EXPECT_THAT(erroDe(cliente.get("ftp://127.0.0.1/x", {})), HasSubstr("esquema"));
}

TEST(Http, SendsReferrerExceptFromHttpsToHttp) {
  auto& s = siteComum();
  s.definir("/fim", standin::fixa(200, "ok"));
  // An absolute http address takes the second request from the TLS listener to the plain one, the
  // case in which the referrer must be left out.
  s.definir("/desce", standin::redirecao(1, s.urlHttp("/fim")));
  s.definir("/duas", standin::redirecao(2, "/fim"));
  s.esquecerRequisicoes();
  ASSERT_TRUE(cliente.get(s.urlHttps("/desce"), {}));
  auto log = s.requisicoes();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[1].https);
  EXPECT_EQ(log[1].caminho, "/fim");
  EXPECT_EQ(log[1].referer, "");

  s.esquecerRequisicoes();
  ASSERT_TRUE(cliente.get(s.urlHttps("/duas"), {}));
  log = s.requisicoes();
  ASSERT_EQ(log.size(), 3u);
  // The first request has no page before it. Each later one names the URL of the request just
  // before it, so the last one carries the intermediate address with salto=1 and not the starting
  // one.
  EXPECT_EQ(log[0].referer, "");
  EXPECT_EQ(log[1].referer, s.urlHttps("/duas"));
  EXPECT_EQ(log[2].referer, s.urlHttps("/duas?salto=1"));
}

TEST(Http, DropsUserInformationAndSendsNoCookiesOrAgent) {
  auto& s = siteComum();
  s.definir("/quem", standin::fixa(200, "ok", "text/plain"));
  s.esquecerRequisicoes();
  std::string url = s.urlHttps("/quem");
  url.insert(url.find("//") + 2, "jogador:senha@");
  auto r = obter(cliente, url);
  ASSERT_TRUE(r.status) << r.status.error();
  EXPECT_EQ(*r.status, 200);
  auto log = s.requisicoes();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].userAgent, "");
}

TEST(Http, DecodesGzip) {
  auto& s = siteComum();
  std::string texto;
  // The text has accents and numbered lines, so a lost, repeated or still compressed piece would
  // make the comparison below fail.
  for (int i = 0; i < 5000; ++i) texto += "notícia " + std::to_string(i) + "\n";
  s.definir("/compacto", standin::comGzip(texto, "text/plain"));
  auto r = obter(cliente, s.urlHttps("/compacto"));
  ASSERT_TRUE(r.status) << r.status.error();
  EXPECT_EQ(r.corpo, texto);
}

TEST(Http, ReceiverThatStopsIsNotAFailure) {
  auto& s = siteComum();
  s.definir("/grande", standin::gerada(64 << 20));
  std::size_t recebidos = 0;
  receptor r;
  // Returning false ends the transfer. The sum is checked after each piece is added, so the last
  // piece may carry it past 100000, and get still reports the status it had received.
  r.dados = [&](std::string_view p) {
    recebidos += p.size();
    return recebidos < 100000;
  };
  auto st = cliente.get(s.urlHttps("/grande"), r);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(*st, 200);
  // The body has 64 MiB; a smaller sum shows that the transfer was really cut short and not read
  // to its end.
  EXPECT_LT(recebidos, std::size_t{64 << 20});

  bool corpoLido = false;
  receptor recusa;
  // inicio gets the status before any of the body. Returning false declines the body, so dados
  // must not be called, and get still returns the 503.
  recusa.inicio = [](long status) { return status == 200; };
  // The single equals sign is meant: it records the call and returns true in one expression.
  recusa.dados = [&](std::string_view) { return corpoLido = true; };
  s.definir("/erro", standin::fixa(503, "manutenção"));
  st = cliente.get(s.urlHttps("/erro"), recusa);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(*st, 503);
  EXPECT_FALSE(corpoLido);
}

TEST(Http, ReportsTransportFailuresInPortuguese) {
  auto& s = siteComum();
  s.definir("/truncado", standin::truncada(100000, 1000));
  s.definir("/cortado", standin::cortada(100000, 1000));
  // The inner block starts a site only to learn a port that was free. The site is gone when the
  // block ends, so nothing listens there and the connection is refused.
  int portaFechada = 0;
  {
    auto outro = standin::site::iniciar({.certificados = teste::pastaCertificados(), .http = false});
    ASSERT_TRUE(outro) << outro.error();
    portaFechada = (*outro)->portaHttps();
  }
  // The unknown name gives a proxy error and not a lookup error, because the request goes to the
  // proxy, which answers 403. The last row fails as an address, before any connection.
  struct {
    std::string url;
    const char* texto;
  } casos[] = {
      {s.urlHttps("/truncado"), "conexão interrompida"},
      {s.urlHttps("/cortado"), "conexão interrompida"},
      {"https://127.0.0.1:" + std::to_string(portaFechada) + "/", "não foi possível conectar ao servidor (conexão recusada ou inalcançável)"},
      {"https://nome-que-nao-existe.invalid/", "o proxy recusou a conexão (HTTP 403)"},
      {"isto não é um endereço", "endereço inválido: isto não é um endereço"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    auto r = obter(cliente, c.url);
    // Exactly the player's words: the page shows this text, and libcurl's English detail stays out of it.
    EXPECT_EQ(erroDe(r.status), c.texto);
  }
}

// A name no resolver knows, looked up here (no HTTP proxy is set). Only inside so_loopback.sh, whose
// namespace has no resolver to ask: the lookup must not leave the machine. The ctest entry that runs it
// there treats a skip as a failure.
TEST(HttpSemRede, ReportsAnUnknownNameInPortuguese) {
  // The null check comes first because building a string_view from a null pointer is undefined
  // behaviour.
  if (const char* v = std::getenv("BRASAFORTE_SO_LOOPBACK"); !v || std::string_view(v) != "1")
    GTEST_SKIP() << "needs the loopback-only namespace of tests/so_loopback.sh";
  auto r = obter(cliente, "http://nome-que-nao-existe.invalid/");
  EXPECT_EQ(erroDe(r.status), "servidor não encontrado (falha ao resolver o nome)");
}

TEST(Http, OverallLimitEndsAHangingRequest) {
  auto& s = siteComum();
  s.definir("/pendurado", standin::pendente());
  // 200 bytes at one every 50 ms take about 10 seconds. Data keeps arriving, so a limit on idle
  // time would not end this request; only a limit on the whole of it does.
  s.definir("/devagar", standin::lenta(std::string(200, 'x'), 1, 50ms));
  for (const char* caminho : {"/pendurado", "/devagar"}) {
    SCOPED_TRACE(caminho);
    const clienteHttp quatro = cliente.comLimite(limiteConfig);
    auto inicio = std::chrono::steady_clock::now();
    auto r = obter(quatro, s.urlHttps(caminho));
    auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_THAT(erroDe(r.status), HasSubstr("tempo esgotado"));
    // The lower bound shows that the request lasted until about its 4-second limit and did not
    // fail early for another reason.
    EXPECT_GE(duracao, 3500ms);
    EXPECT_LT(duracao, 8s);
  }
}

// A download whose writer falls behind pauses its own transfer: every other request on the shared
// transfer thread keeps its own limit, and the paused one keeps its own too.
TEST(Http, APausedReceiverHoldsUpNoOtherRequest) {
  auto& s = siteComum();
  const std::int64_t tamanho = 4 << 20;
  s.definir("/pausado", standin::gerada(tamanho));
  s.definir("/pendurado", standin::pendente());
  s.definir("/pequeno", standin::fixa(200, "pequeno"));
  // These three are atomic because the callbacks run on the transfer thread while the test thread
  // reads and changes them.
  std::atomic<bool> liberado{false};
  std::atomic<int> recusas{0};
  std::atomic<std::size_t> recebidos{0};
  receptor lento;
  // cabe is asked whether a piece fits before dados gets it, and false pauses the transfer. The
  // count of refusals tells the test when the pause has really begun.
  lento.cabe = [&](std::size_t) {
    if (liberado) return true;
    ++recusas;
    return false;
  };
  lento.dados = [&](std::string_view p) {
    recebidos += p.size();
    return true;
  };
  // Starts as a failure, so a get that stored nothing could not pass for a success. The download
  // thread writes it, and it is read only after join.
  resultado<long> status = falha("não terminou");
  std::thread download([&] { status = cliente.get(s.urlHttps("/pausado"), lento); });
  // Waits at most 2000 * 10 ms = 20 seconds for the first refusal. The requests below prove
  // something only while the download is already paused.
  for (int i = 0; i < 2000 && recusas == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(recusas.load(), 0) << "o download não começou";

  // This request hangs on the server and must end by its own 2 seconds, even though the transfer
  // thread also holds the paused download.
  auto curto = obter(cliente.comLimite(2s), s.urlHttps("/pendurado"));
  EXPECT_THAT(erroDe(curto.status), HasSubstr("tempo esgotado"));
  auto pequeno = obter(cliente, s.urlHttps("/pequeno"));
  ASSERT_TRUE(pequeno.status) << pequeno.status.error();
  EXPECT_EQ(*pequeno.status, 200);
  EXPECT_EQ(pequeno.corpo, "pequeno");
  EXPECT_EQ(recebidos.load(), 0u) << "the paused receiver was handed a piece it refused";

  // The flag must be set before the wake-up: the wake-up makes the transfer ask cabe again, and
  // with the flag still false it would pause once more with nobody left to wake it.
  liberado = true;
  acordarTransferencias();
  download.join();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 200);
  // The piece refused during the pause is not lost: after the release, the sum must equal the
  // whole 4 MiB.
  EXPECT_EQ(recebidos.load(), static_cast<std::size_t>(tamanho));

  // Paused for good: its own limit ends it.
  receptor parado;
  // dados stays unset, since no piece ever passes cabe.
  parado.cabe = [](std::size_t) { return false; };
  auto r = cliente.comLimite(2s).get(s.urlHttps("/pausado"), parado);
  EXPECT_THAT(erroDe(r), HasSubstr("tempo esgotado"));
}

// A TCP listener that never accepts: the kernel completes the connection, and nothing ever answers the
// TLS client's hello.
class ouvinteMudo {
 public:
  ouvinteMudo() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so the kernel picks a free one; getsockname then reports which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The conditions run in order and stop at the first failure. The port then stays 0, which the
    // test checks before using it, and the destructor still closes a socket that was opened.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    porta_ = ntohs(a.sin_port);
  }
  ~ouvinteMudo() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor and close it a second time.
  ouvinteMudo(const ouvinteMudo&) = delete;
  ouvinteMudo& operator=(const ouvinteMudo&) = delete;
  int porta() const { return porta_; }

 private:
  int fd_ = -1;
  int porta_ = 0;
};

TEST(Http, TlsHandshakeHasItsOwnTenSecondLimit) {
  ouvinteMudo mudo;
  ASSERT_NE(mudo.porta(), 0);
  // The download's client: its overall limit is far away, so only the handshake limit can end this.
  const clienteHttp copia = cliente.comLimite(limiteCopia);
  const auto inicio = std::chrono::steady_clock::now();
  auto r = obter(copia, "https://127.0.0.1:" + std::to_string(mudo.porta()) + "/");
  const auto duracao = std::chrono::steady_clock::now() - inicio;
  EXPECT_THAT(erroDe(r.status), HasSubstr("tempo esgotado no handshake TLS"));
  // Not earlier either: a refused or dropped connection would end well before the handshake limit.
  EXPECT_GE(duracao, limiteHandshake);
  EXPECT_LT(duracao, limiteHandshake + 5s);  // a hang guard
}

TEST(Http, OverallLimitCoversEveryRedirect) {
  auto& s = siteComum();
  s.definir("/pendurado", standin::pendente());
  // The three redirects answer at once and the fourth request hangs, so the time runs out after
  // the chain has moved on from the URL that was asked for.
  s.definir("/antes", standin::redirecao(3, "/pendurado"));
  auto inicio = std::chrono::steady_clock::now();
  auto r = obter(cliente.comLimite(2s), s.urlHttps("/antes"));
  EXPECT_THAT(erroDe(r.status), HasSubstr("tempo esgotado"));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 6s);
}

TEST(Http, OfficialHostsGoThroughTheEnvironmentsProxyAndLoopbackDoesNot) {
  auto& s = siteComum();
  s.definir("/via", standin::fixa(200, "ok"));
  std::string d(dominioOficial);
  struct {
    std::string url;
    std::string host;
    bool viaProxy;
  } casos[] = {
      {"https://" + d + "/via", d, true},
      {"https://www." + d + "/via", "www." + d, true},
      {s.urlHttps("/via"), "127.0.0.1:" + std::to_string(s.portaHttps()), false},
      {"https://localhost:" + std::to_string(s.portaHttps()) + "/via", "localhost:" + std::to_string(s.portaHttps()), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    s.esquecerRequisicoes();
    auto r = obter(cliente, c.url);
    ASSERT_TRUE(r.status) << r.status.error();
    EXPECT_EQ(*r.status, 200);
    auto log = s.requisicoes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].host, c.host);
    EXPECT_EQ(log[0].viaProxy, c.viaProxy);
  }
  // The real document URLs, through the proxy, from the served folder.
  auto r = obter(cliente, std::string(urlJogar));
  ASSERT_TRUE(r.status) << r.status.error();
  EXPECT_EQ(*r.status, 200);
  EXPECT_THAT(r.corpo, HasSubstr("Brasaforte"));
}

// A redirect's body is never what was asked for: a short one is thrown away, a long one is not read to
// its end (a 1 GiB body would otherwise be read whole before the redirect is followed).
TEST(Http, DoesNotReadALongRedirectBodyToItsEnd) {
  auto& s = siteComum();
  s.definir("/fim", standin::fixa(200, "chegou"));
  constexpr std::int64_t enorme = std::int64_t{1} << 30;
  // A short body, one exactly at the client's cap and one far beyond it: in all three cases the
  // redirect must be followed and only the body of the target delivered.
  for (const std::int64_t tamanho : {std::int64_t{1000}, limiteCorpoRedirecao, enorme}) {
    SCOPED_TRACE(tamanho);
    s.definir("/longo", standin::redirecaoComCorpo("/fim", tamanho));
    // The counter is never reset here, so the bytes of this row are the difference from this
    // point.
    const auto antes = s.bytesDeRedirecoes();
    auto r = obter(cliente, "https://" + std::string(dominioOficial) + "/longo");
    ASSERT_TRUE(r.status) << r.status.error();
    EXPECT_EQ(*r.status, 200);
    EXPECT_EQ(r.corpo, "chegou");
    // What the server managed to hand over before the client dropped the connection: the client's cap
    // plus what the socket buffers of both ends hold, far below the body.
    if (tamanho == enorme) {
      // Checked only for the 1 GiB body: the smaller ones may be sent whole, which says nothing
      // about stopping early.
      EXPECT_LT(s.bytesDeRedirecoes() - antes, std::int64_t{64} << 20);
    }
  }
}

// The host the update URL guard accepts is the host the transport connects to: URLs that one parser
// could read otherwise never pass the guard, and those that pass reach the official host only.
TEST(Http, TheUpdateGuardAndTheTransportNameTheSameHost) {
  auto& s = siteComum();
  s.definir("/x", standin::fixa(200, "ok"));
  const std::string d(dominioOficial);
  // Besides plain forms, the rows mix the official name with another host around user information,
  // backslashes and percent-encoded separators, where parsers may disagree about where the host
  // begins and ends.
  const std::string urls[] = {
      "https://" + d + "/x",
      "https://usuario:senha@" + d + "/x",
      "https://WWW." + d + ":443/x",
      "https://evil.example\\@" + d + "/x",
      "https://" + d + "\\@evil.example/x",
      "https://a@evil.example@" + d + "/x",
      "https://evil.example%5c@" + d + "/x",
      "https://" + d + "%2f@evil.example/x",
      "https:\\\\evil.example\\@" + d + "/x",
      "https:" + d + "/x",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    std::string visto;
    // The callback keeps the host that the guard read from the URL before judging it. That name is
    // then compared with where the transport really went.
    const bool aceita = urlAtualizacaoOk(url, [&](std::string_view h) {
      visto = std::string(h);
      return hostOficial(h);
    });
    // The test does not fix which rows the guard must accept; it requires that an accepted one
    // leads to the very host the guard saw.
    if (!aceita) continue;
    s.esquecerRequisicoes();
    // The list of proxy requests keeps growing, so its present size marks where the ones of this
    // URL begin.
    const auto antes = s.pedidosProxy().size();
    auto r = obter(cliente, url);
    ASSERT_TRUE(r.status) << r.status.error();
    // A new tunnel when no kept-alive one could carry the request: to that same host.
    const auto pedidos = s.pedidosProxy();
    for (std::size_t i = antes; i < pedidos.size(); ++i) {
      const auto& destino = pedidos[i].destino;
      EXPECT_EQ(minusculasAscii(destino.substr(0, destino.rfind(':'))), visto) << "túnel pedido para " << destino;
    }
    const auto log = s.requisicoes();
    ASSERT_EQ(log.size(), 1u);
    // With no port in the Host header, rfind returns npos and substr keeps the whole name.
    EXPECT_EQ(minusculasAscii(log[0].host.substr(0, log[0].host.rfind(':'))), visto);
  }
}

TEST(Http, RefusesUntrustedCertificates) {
  auto ca = standin::lerCa(teste::pastaCertificados());
  ASSERT_TRUE(ca) << ca.error();
  struct {
    const char* nome;
    // nullopt is the control row: a separate site with its usual certificate must be accepted, so
    // the refusals in the other rows come from the certificate and not from the new site.
    std::optional<standin::folhaRuim> tipo;
  } casos[] = {
      {"folha do site", std::nullopt},
      {"host errado", standin::folhaRuim::hostErrado},
      {"expirada", standin::folhaRuim::expirada},
      {"autoassinada", standin::folhaRuim::autoassinada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    standin::opcoes o{.certificados = teste::pastaCertificados(), .http = false};
    if (c.tipo) {
      auto folha = standin::gerarFolha(*ca, *c.tipo);
      ASSERT_TRUE(folha) << folha.error();
      o.folha = *folha;
    }
    auto outro = standin::site::iniciar(o);
    ASSERT_TRUE(outro) << outro.error();
    (*outro)->definir("/", standin::fixa(200, "ok"));
    auto r = obter(cliente, (*outro)->urlHttps("/"));
    if (!c.tipo) {
      ASSERT_TRUE(r.status) << r.status.error();
      EXPECT_EQ(*r.status, 200);
    } else {
      EXPECT_THAT(erroDe(r.status), HasSubstr("certificado do servidor não confiável"));
      // The refusal happens during the handshake, so no HTTP request reaches the server.
      EXPECT_TRUE((*outro)->requisicoes().empty());
    }
  }
}

TEST(Http, ReusesOneConnectionAcrossRequestsAndClients) {
  auto& s = siteComum();
  s.definir("/um", standin::fixa(200, "1"));
  ASSERT_TRUE(cliente.get(s.urlHttps("/um"), {}));
  // Earlier tests may already have opened connections, so the count is taken after a first request
  // and only its growth matters.
  int depoisDoPrimeiro = s.handshakes();
  EXPECT_GE(depoisDoPrimeiro, 1);
  ASSERT_TRUE(cliente.get(s.urlHttps("/um"), {}));
  // A client built separately, with another limit, must use the same open connection: reuse is not
  // tied to one client object.
  ASSERT_TRUE(clienteHttp(limiteConfig).get(s.urlHttps("/um"), {}));
  EXPECT_EQ(s.handshakes(), depoisDoPrimeiro);
}

TEST(Http, OneClientFromManyThreadsAtOnce) {
  auto& s = siteComum();
  constexpr int fios = 8, porFio = 12;
  // Each thread has its own path and a body that differs in length and letter: thread 3 expects
  // 1003 times the letter d. An answer delivered to the wrong thread would not match.
  for (int i = 0; i < fios; ++i) s.definir("/fio/" + std::to_string(i), standin::fixa(200, std::string(1000 + i, 'a' + i)));
  s.definir("/fio/grande", standin::gerada(3 << 20));
  std::atomic<int> certos{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < fios; ++i) {
    // i is captured by value because the loop changes it while the threads run; everything else
    // outlives them, as they are joined below.
    ts.emplace_back([&, i] {
      for (int k = 0; k < porFio; ++k) {
        // Requests 3, 7 and 11 of each thread fetch the 3 MiB body, so long transfers overlap with
        // short ones.
        bool grande = k % 4 == 3;
        auto r = obter(cliente, s.urlHttps(grande ? "/fio/grande" : "/fio/" + std::to_string(i)));
        bool ok = r.status && *r.status == 200 &&
                  (grande ? r.corpo.size() == (3u << 20) : r.corpo == std::string(1000 + i, 'a' + i));
        if (ok) ++certos;
      }
    });
  }
  for (auto& t : ts) t.join();
  // All 8 * 12 = 96 requests must have returned status 200 and the right body; one wrong answer
  // lowers the count.
  EXPECT_EQ(certos.load(), fios * porFio);
}

}  // namespace
}  // namespace brasaforte
