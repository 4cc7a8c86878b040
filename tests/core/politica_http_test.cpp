// The HTTPS client's shared rules (politica_http.hpp), the same on every platform: Location resolved
// against the current address, the referrer of each hop, the redirect loop's limits, loopback, and the
// player's texts for each kind of failure.
#include "politica_http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brasaforte {
namespace {

TEST(PoliticaHttp, ResolvesLocationAgainstTheCurrentAddress) {
  const struct {
    const char* base;
    const char* local;
    const char* destino;
  } casos[] = {
      // RFC 3986, 5.4.1 and 5.4.2, from the base "http://a/b/c/d;p?q".
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
      {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
      {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
      // Absolute values come back as they are, whatever their scheme: preparing them judges that.
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "HTTPS://outro:8443/x", "HTTPS://outro:8443/x"},
      {"https://127.0.0.1:8443/a", "ftp://127.0.0.1/x", "ftp://127.0.0.1/x"},
      // Scheme-relative keeps the current scheme; a port, IPv6 and surrounding blanks are kept apart.
      {"https://127.0.0.1:8443/a/b", "//localhost:9/x?y", "https://localhost:9/x?y"},
      {"https://[::1]:8443/salto/3?n=1", "../fim", "https://[::1]:8443/fim"},
      {"https://[::1]:8443/salto/3?n=1", "?n=2", "https://[::1]:8443/salto/3?n=2"},
      {"http://127.0.0.1/a/b?c=/d", "e", "http://127.0.0.1/a/e"},
      {"http://127.0.0.1/", "  /x#f  ", "http://127.0.0.1/x#f"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.local);
    EXPECT_EQ(resolverLocal(c.base, c.local), c.destino);
  }
}

TEST(PoliticaHttp, SendsTheReferrerExceptFromHttpsDownToHttp) {
  const struct {
    enderecoHttp de;
    bool paraHttps;
    const char* referer;
  } casos[] = {
      {{"https://127.0.0.1/a", true}, true, "https://127.0.0.1/a"},
      {{"https://127.0.0.1/a", true}, false, ""},
      {{"http://127.0.0.1/a", false}, false, "http://127.0.0.1/a"},
      {{"http://127.0.0.1/a", false}, true, "http://127.0.0.1/a"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.de.url + (c.paraHttps ? " -> https" : " -> http"));
    EXPECT_EQ(refererPara(c.de, c.paraHttps), c.referer);
  }
}

TEST(PoliticaHttp, TellsEachKindOfFailureInThePlayersWords) {
  const struct {
    erroHttp tipo;
    const char* detalhe;  // nullptr: none
    const char* texto;
  } casos[] = {
      {erroHttp::tempoEsgotado, nullptr, "tempo esgotado"},
      {erroHttp::tempoEsgotadoHandshake, nullptr, "tempo esgotado no handshake TLS"},
      {erroHttp::servidorNaoEncontrado, nullptr, "servidor não encontrado (falha ao resolver o nome)"},
      {erroHttp::proxyNaoEncontrado, nullptr, "proxy não encontrado (falha ao resolver o nome)"},
      {erroHttp::semConexaoServidor, nullptr, "não foi possível conectar ao servidor (conexão recusada ou inalcançável)"},
      {erroHttp::semConexaoProxy, nullptr, "não foi possível conectar ao proxy (conexão recusada ou inalcançável)"},
      {erroHttp::proxyRecusou, "407", "o proxy recusou a conexão (HTTP 407)"},
      {erroHttp::certificadoNaoConfiavel, nullptr, "certificado do servidor não confiável"},
      {erroHttp::certificadosIlegiveis, nullptr, "não foi possível ler os certificados confiáveis"},
      {erroHttp::caExtraIlegivel, "/x/ca.pem", "certificados extras ilegíveis: /x/ca.pem"},
      {erroHttp::falhaTls, nullptr, "falha na conexão segura (TLS)"},
      {erroHttp::conexaoInterrompida, nullptr, "conexão interrompida"},
      {erroHttp::esquemaNaoPermitido, "ftp", "esquema de endereço não permitido: ftp"},
      {erroHttp::enderecoInvalido, nullptr, "endereço inválido"},
      {erroHttp::enderecoInvalido, "", "endereço inválido: "},
      {erroHttp::redirecionamentosDemais, nullptr, "redirecionamentos demais"},
      {erroHttp::redirecionamentoSemDestino, nullptr, "redirecionamento sem destino válido"},
      {erroHttp::compactadoInvalido, nullptr, "conteúdo compactado inválido"},
      {erroHttp::falhaHttp2, nullptr, "falha no protocolo HTTP/2"},
      {erroHttp::respostaInvalida, nullptr, "resposta inválida do servidor"},
      {erroHttp::falhaProxy, nullptr, "falha no proxy"},
      {erroHttp::proxyNaoSuportado, "socks5h", "o proxy SOCKS do ambiente não é suportado no Windows; use um proxy http://"},
      {erroHttp::proxyNaoSuportado, "socks4a", "o proxy SOCKS do ambiente não é suportado no Windows; use um proxy http://"},
      {erroHttp::proxyNaoSuportado, "https", "o proxy https:// do ambiente não é suportado no Windows; use um proxy http://"},
      {erroHttp::proxyNaoSuportado, "eu:senha@x", "o proxy do ambiente não é suportado no Windows; use um proxy http://"},
      {erroHttp::proxyNaoSuportado, nullptr, "o proxy do ambiente não é suportado no Windows; use um proxy http://"},
      {erroHttp::proxyInvalido, nullptr, "proxy inválido no ambiente"},
      {erroHttp::memoriaInsuficiente, nullptr, "memória insuficiente"},
      {erroHttp::requisicaoInterrompida, nullptr, "requisição interrompida"},
      {erroHttp::falhaResposta, nullptr, "falha ao tratar a resposta"},
      {erroHttp::falhaRede, nullptr, "falha na rede"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(c.detalhe ? textoErroHttp(c.tipo, c.detalhe) : textoErroHttp(c.tipo), c.texto);
  }
}

TEST(PoliticaHttp, AllowsOnlyHttpAndHttpsSchemes) {
  EXPECT_EQ(esquemaHttp("https"), true);
  EXPECT_EQ(esquemaHttp("http"), false);
  for (const char* e : {"ftp", "file", "javascript", ""}) {
    SCOPED_TRACE(e);
    auto r = esquemaHttp(e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("esquema de endereço não permitido: ") + e);
  }
}

TEST(PoliticaHttp, KnowsTheNamesOfThisMachine) {
  for (const char* h : {"localhost", "LocalHost", "site.localhost", "127.0.0.1", "127.9.8.7", "::1"}) {
    SCOPED_TRACE(h);
    EXPECT_TRUE(ehLoopback(h));
  }
  for (const char* h : {"brasaforte.com.br", "localhost.com", "128.0.0.1", "::2", "10.0.0.1"}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(ehLoopback(h));
  }
}

// The loop with hops of its own: what each hop is asked and what the GET ends with.
struct saltoFalso {
  std::vector<std::string> destinos;  // each hop's Location, in order; past the end: a final 200
  std::vector<std::string> pedidos{};   // the address each hop was asked for
  std::vector<std::string> referers{};  // and the referrer it would send

  resultado<long> get(std::string_view url) {
    auto preparar = [](std::string_view u) -> resultado<enderecoHttp> {
      if (u.starts_with("https://")) return enderecoHttp{std::string(u), true};
      if (u.starts_with("http://")) return enderecoHttp{std::string(u), false};
      return falha(erroHttp::esquemaNaoPermitido, u.substr(0, u.find(':')));
    };
    return seguirRedirecoes(url, preparar, [&](const enderecoHttp& a, const std::string& referer) -> resultado<fimSalto> {
      pedidos.push_back(a.url);
      referers.push_back(referer);
      const std::size_t i = pedidos.size() - 1;
      if (i >= destinos.size()) return fimSalto{.status = 200};
      return fimSalto{.status = 302, .redirecao = true, .destino = resolverLocal(a.url, destinos[i])};
    });
  }
};

TEST(PoliticaHttp, FollowsRedirectsHopByHopWithinTenRequests) {
  saltoFalso s{.destinos = {"/b", "http://127.0.0.1/c", "https://127.0.0.1/d"}};
  EXPECT_EQ(s.get("https://127.0.0.1/a"), 200);
  EXPECT_EQ(s.pedidos, (std::vector<std::string>{"https://127.0.0.1/a", "https://127.0.0.1/b", "http://127.0.0.1/c",
                                                 "https://127.0.0.1/d"}));
  EXPECT_EQ(s.referers, (std::vector<std::string>{"", "https://127.0.0.1/a", "", "http://127.0.0.1/c"}));

  saltoFalso nove{.destinos = std::vector<std::string>(9, "/x")};
  EXPECT_EQ(nove.get("http://127.0.0.1/"), 200);
  EXPECT_EQ(nove.pedidos.size(), 10u);
  saltoFalso dez{.destinos = std::vector<std::string>(10, "/x")};
  EXPECT_EQ(dez.get("http://127.0.0.1/"), falha("redirecionamentos demais"));
  EXPECT_EQ(dez.pedidos.size(), 10u);
}

TEST(PoliticaHttp, RefusesARedirectOffHttpAndAnUnpreparedStart) {
  saltoFalso s{.destinos = {"ftp://127.0.0.1/x"}};
  EXPECT_EQ(s.get("https://127.0.0.1/a"), falha("redirecionamento recusado: esquema de endereço não permitido: ftp"));
  EXPECT_EQ(s.pedidos.size(), 1u);
  saltoFalso inicio{.destinos = {}};
  EXPECT_EQ(inicio.get("file:///etc/passwd"), falha("esquema de endereço não permitido: file"));
  EXPECT_TRUE(inicio.pedidos.empty());
}

}  // namespace
}  // namespace brasaforte
