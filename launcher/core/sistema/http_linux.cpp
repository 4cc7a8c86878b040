// The HTTPS client on libcurl: one GET, redirects followed hop by hop by the shared rules
// (politica_http.hpp), each hop a fresh easy handle run on the shared transfer thread (transporte_linux.hpp).
// Touches the network and, when set, reads the caExtra bundle (ca_extra.hpp).
#include "http.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "ca_extra.hpp"
#include "constantes.hpp"
#include "erro_curl_linux.hpp"
#include "politica_http.hpp"
#include "proxy_ambiente.hpp"
#include "texto.hpp"
#include "transporte_linux.hpp"

namespace brasaforte {
namespace {

struct liberaEasy { void operator()(CURL* p) const { curl_easy_cleanup(p); } };
struct liberaUrl { void operator()(CURLU* p) const { curl_url_cleanup(p); } };
struct liberaTexto { void operator()(char* p) const { curl_free(p); } };

// Checks the scheme (http or https only) and drops what must never be sent: user, password, options
// and the fragment.
resultado<enderecoHttp> prepararUrl(std::string_view endereco) {
  const std::string url(endereco);
  std::unique_ptr<CURLU, liberaUrl> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return falha(erroHttp::enderecoInvalido, url);
  char* bruto = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &bruto, 0) != CURLUE_OK) return falha(erroHttp::enderecoInvalido, url);
  std::unique_ptr<char, liberaTexto> esquema(bruto);
  const auto https = esquemaHttp(esquema.get());
  if (!https) return std::unexpected(https.error());
  for (auto parte : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT})
    curl_url_set(u.get(), parte, nullptr, 0);
  if (curl_url_get(u.get(), CURLUPART_URL, &bruto, 0) != CURLUE_OK) return falha(erroHttp::enderecoInvalido, url);
  std::unique_ptr<char, liberaTexto> limpa(bruto);
  return enderecoHttp{limpa.get(), *https};
}

// One request of a GET: what its callbacks learn on the transfer thread.
struct salto {
  CURL* easy;
  const receptor* r;
  long status = 0;
  bool redirecao = false;  // a redirect to follow: its body is thrown away
  std::int64_t corpoRedirecao = 0;  // bytes of that body seen so far
  bool redirecaoCortada = false;    // the transfer was stopped in that body, past limiteCorpoRedirecao
  bool iniciado = false;   // the final response's headers reached the receiver
  bool parou = false;      // the receiver stopped the body
  bool excecao = false;    // the receiver threw

  bool temLocal = false;  // this response named a Location (libcurl resolves it only at the end)
  std::string local{};    // its value, resolved here when the transfer was stopped in the redirect's body

  // The TLS handshake's own limit (libcurl's connect timeout covers connecting and the handshake
  // together): from the moment libcurl sets up the TLS session until the request can be sent.
  std::optional<std::chrono::steady_clock::time_point> inicioTls;
  bool pronta = false;  // the connection is ready (handshake done, or a reused connection)

  // A body piece the receiver could not take yet: the transfer is paused until it can.
  bool pausado = false;
  std::size_t pendente = 0;
  std::chrono::steady_clock::time_point prazoTotal{};  // the request's overall limit

  static int preparada(void* eu, char*, char*, int, int) {
    static_cast<salto*>(eu)->pronta = true;
    return CURL_PREREQFUNC_OK;
  }

  // Asked by the transfer thread while the request runs.
  std::optional<std::chrono::steady_clock::time_point> prazo() const {
    // libcurl does not look at the clock of a paused transfer: the thread keeps its overall limit.
    if (pausado) return prazoTotal;
    if (pronta || !inicioTls) return std::nullopt;
    return *inicioTls + limiteHandshake;
  }

  // Asked by the transfer thread while paused.
  bool retomar() {
    if (!pausado) return false;
    try {
      if (!r->cabe(pendente)) return false;
    } catch (...) {
      excecao = true;  // resumed so that the body callback can end the transfer
    }
    pausado = false;
    return true;
  }

  bool fimDosCabecalhos() {
    long codigo = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &codigo);
    if (codigo < 200) {  // an interim 1xx answer: the real one follows
      temLocal = false;
      return true;
    }
    status = codigo;
    if (ehRedirecao(codigo) && temLocal) {
      redirecao = true;
      return true;
    }
    iniciado = true;
    if (!chamar([&] { return r->inicio(status); })) return false;
    if (!r->tamanho) return true;
    return chamar([&] {
      r->tamanho(anunciado());
      return true;
    });
  }

  std::int64_t anunciado() const {
    curl_header* h = nullptr;
    if (curl_easy_header(easy, "Content-Encoding", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h != nullptr &&
        minusculasAscii(aparar(h->value)) != "identity")
      return -1;
    curl_off_t n = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n) != CURLE_OK) return -1;
    return n < 0 ? -1 : static_cast<std::int64_t>(n);
  }

  template <class F>
  bool chamar(F f) {
    try {
      if (f()) return true;
      parou = true;
    } catch (...) {
      excecao = true;
    }
    return false;
  }

  static size_t cabecalho(char* p, size_t, size_t n, void* eu) {
    auto* s = static_cast<salto*>(eu);
    std::string_view linha(p, n);
    if (s->iniciado || s->redirecao) return n;  // trailers
    if (linha == "\r\n" || linha == "\n") return s->fimDosCabecalhos() ? n : 0;
    if (linha.size() > 9 && minusculasAscii(linha.substr(0, 9)) == "location:") {
      s->local = std::string(aparar(linha.substr(9)));
      s->temLocal = !s->local.empty();
    }
    return n;
  }

  static size_t corpo(char* p, size_t, size_t n, void* eu) {
    auto* s = static_cast<salto*>(eu);
    if (s->redirecao) {
      // Thrown away; a long one is not read to its end: the transfer stops and the redirect is followed.
      s->corpoRedirecao += static_cast<std::int64_t>(n);
      if (s->corpoRedirecao <= limiteCorpoRedirecao) return n;
      s->redirecaoCortada = true;
      return 0;
    }
    if (!s->iniciado && !s->fimDosCabecalhos()) return 0;
    if (s->excecao) return 0;
    if (s->r->cabe && !s->pausado) {
      bool cabe = false;
      try {
        cabe = s->r->cabe(n);
      } catch (...) {
        s->excecao = true;
        return 0;
      }
      if (!cabe) {
        s->pausado = true;
        s->pendente = n;
        return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same piece again once resumed
      }
    }
    return s->chamar([&] { return s->r->dados(std::string_view(p, n)); }) ? n : 0;
  }
};

// An absolute address (a Location value resolved by politica_http) percent-encoded where it must be,
// as libcurl encodes the address of a redirect it resolved itself; "" when it cannot be.
std::string codificarDestino(const std::string& absoluta) {
  std::unique_ptr<CURLU, liberaUrl> u(curl_url());
  if (!u || absoluta.find('\0') != std::string::npos) return {};
  if (curl_url_set(u.get(), CURLUPART_URL, absoluta.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return {};
  char* bruto = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &bruto, 0) != CURLUE_OK || !bruto) return {};
  std::unique_ptr<char, liberaTexto> r(bruto);
  return r.get();
}

// Called by libcurl as each TLS session is set up, right before its handshake starts.
CURLcode prepararTls(CURL*, void* ctx, void* eu) {
  static_cast<salto*>(eu)->inicioTls = std::chrono::steady_clock::now();
  if (caExtra.empty()) return CURLE_OK;
  return adicionarCaExtra(ctx) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// One request of a GET, to `atual`, sending `referer` when not "".
resultado<fimSalto> fazerSalto(const enderecoHttp& atual, const std::string& referer, prazoHttp prazo, const receptor& r) {
  const proxiesAmbiente& proxies = proxyAmbiente();
  auto restante = prazo.restanteMs().count();
  if (restante <= 0) return falha(erroHttp::tempoEsgotado);
  std::unique_ptr<CURL, liberaEasy> easy(curl_easy_init());
  if (!easy) return falha(erroHttp::memoriaInsuficiente);
  CURL* e = easy.get();
  salto s{.easy = e, .r = &r, .inicioTls = {}, .prazoTotal = prazo.fim};

  char detalhe[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(e, CURLOPT_URL, atual.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(restante));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<long long>(restante, std::chrono::milliseconds(limiteConexao).count())));
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Always set, so libcurl never reads the environment on its own (it knows only the lower-case names
  // and proxies loopback).
  curl_easy_setopt(e, CURLOPT_PROXY, (atual.https ? proxies.https : proxies.http).c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, proxies.excecoes.c_str());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!referer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, referer.c_str());
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &prepararTls);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &s);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detalhe);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &salto::cabecalho);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &salto::corpo);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &salto::preparada);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &s);

  CURLcode codigo = r.cabe ? transferir(e, [&s] { return s.prazo(); }, [&s] { return s.retomar(); })
                           : transferir(e, [&s] { return s.prazo(); });
  if (s.excecao) return falha(erroHttp::falhaResposta);
  if (s.parou) return fimSalto{.status = s.status, .parou = true};  // the receiver had what it wanted
  if (codigo == CURLE_OPERATION_TIMEDOUT) {
    if (auto fim = s.prazo(); !s.pausado && fim && std::chrono::steady_clock::now() >= *fim)
      return falha(erroHttp::tempoEsgotadoHandshake);
  }
  if (codigo == CURLE_WRITE_ERROR && s.redirecao && s.redirecaoCortada) codigo = CURLE_OK;
  if (codigo != CURLE_OK) {
    long proxy = 0;
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &proxy);
    if (codigo == CURLE_SSL_CACERT_BADFILE && !caExtra.empty())
      if (auto lido = caExtraLegivel(); !lido) return std::unexpected(lido.error());
    auto texto = textoErroCurl(codigo, proxy);
    // The page gets the player's words; libcurl's detail is for whoever reads standard error.
    std::fprintf(stderr, "brasaforte: GET %s: %s (%s)\n", atual.url.c_str(), texto.c_str(),
                 detalheCurl(codigo, detalhe).c_str());
    return falha(std::move(texto));
  }
  if (!s.redirecao) {
    if (!s.iniciado) s.fimDosCabecalhos();  // a response without a header block's end: still final
    if (s.excecao) return falha(erroHttp::falhaResposta);
    return fimSalto{.status = s.status};
  }
  fimSalto fim{.status = s.status, .redirecao = true};
  if (char* d = nullptr; curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &d) == CURLE_OK && d && *d) fim.destino = d;
  else if (s.redirecaoCortada) fim.destino = codificarDestino(resolverLocal(atual.url, s.local));
  return fim;
}

}  // namespace

void acordarTransferencias() { acordar(); }

clienteHttp::clienteHttp(std::chrono::milliseconds limite) : limite_(limite) {}

clienteHttp clienteHttp::comLimite(std::chrono::milliseconds limite) const { return clienteHttp(limite); }

resultado<long> clienteHttp::get(std::string_view url, const receptor& r) const {
  const auto prazo = prazoHttp::daqui(limite_);
  return seguirRedirecoes(url, prepararUrl, [&](const enderecoHttp& atual, const std::string& referer) {
    return fazerSalto(atual, referer, prazo, r);
  });
}

}  // namespace brasaforte
