// The HTTPS client on WinHTTP (http.hpp): one session per proxy choice, so every client shares one pool
// of kept-alive connections; synchronous requests on the calling thread, safe from any number of
// threads. Redirects are followed hop by hop by the shared rules (politica_http.hpp), so that each hop
// gets its own proxy choice and referrer; the proxy comes only from the environment (never WinHTTP's or
// the system's settings), loopback is never proxied. gzip is asked for and decoded (gzip_win32.hpp).
// Touches the network and, when set, reads the caExtra bundle (ca_extra.hpp).
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ca_extra.hpp"
#include "chamada_prazo_win32.hpp"
#include "constantes.hpp"
#include "gzip_win32.hpp"
#include "http.hpp"
#include "politica_http.hpp"
#include "proxy_ambiente.hpp"
#include "texto.hpp"
#include "texto_win32.hpp"

namespace brasaforte {
namespace {

using relogio = std::chrono::steady_clock;

struct fechaInternet {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using internet = std::unique_ptr<void, fechaInternet>;

struct liberaCertificado {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};

// ---- Addresses ----------------------------------------------------------------------------------

// `url` (without user information and fragment) is what goes out as a referrer.
struct alvo : enderecoHttp {
  std::string host;      // as written, IPv6 without brackets
  INTERNET_PORT porta = 0;
  std::string caminho;   // path and query, never empty
};

// An absolute http or https URL. User information and the fragment are dropped: they are never sent.
resultado<alvo> prepararUrl(std::string_view url) {
  const auto invalido = [&] { return falha(erroHttp::enderecoInvalido, url); };
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return invalido();
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || !ehEsquema(url.substr(0, sep))) return invalido();
  const std::string esquema = minusculasAscii(url.substr(0, sep));
  const auto https = esquemaHttp(esquema);
  if (!https) return std::unexpected(https.error());
  alvo a;
  a.https = *https;
  std::string_view resto = url.substr(sep + 3);
  resto = resto.substr(0, resto.find('#'));
  const auto fimAutoridade = resto.find_first_of("/?");
  std::string_view autoridade = resto.substr(0, fimAutoridade);
  std::string caminho(fimAutoridade == std::string_view::npos ? std::string_view() : resto.substr(fimAutoridade));
  if (caminho.empty() || caminho.front() == '?') caminho.insert(0, "/");
  if (const auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) autoridade.remove_prefix(arroba + 1);
  std::string_view porta;
  if (autoridade.starts_with('[')) {
    const auto fecha = autoridade.find(']');
    if (fecha == std::string_view::npos) return invalido();
    a.host = std::string(autoridade.substr(1, fecha - 1));
    auto depois = autoridade.substr(fecha + 1);
    if (!depois.empty() && !depois.starts_with(':')) return invalido();
    if (!depois.empty()) porta = depois.substr(1);
  } else {
    const auto doisPontos = autoridade.find(':');
    a.host = std::string(autoridade.substr(0, doisPontos));
    if (doisPontos != std::string_view::npos) porta = autoridade.substr(doisPontos + 1);
  }
  if (a.host.empty()) return invalido();
  unsigned numero = 0;
  if (porta.size() > 5) return invalido();
  for (char c : porta) {
    if (c < '0' || c > '9') return invalido();
    numero = numero * 10 + static_cast<unsigned>(c - '0');
  }
  if (numero > 65535 || (!porta.empty() && numero == 0)) return invalido();
  a.porta = static_cast<INTERNET_PORT>(porta.empty() ? (a.https ? 443 : 80) : numero);
  a.caminho = std::move(caminho);
  const bool ipv6 = a.host.find(':') != std::string::npos;
  a.url = esquema + "://" + (ipv6 ? "[" + a.host + "]" : a.host) + (porta.empty() ? "" : ":" + std::string(porta)) + a.caminho;
  return a;
}

// The proxy for one hop as WinHTTP wants it ("host:port"; a scheme makes it fail), or "" for direct.
resultado<std::string> proxyPara(const alvo& a) {
  const auto& p = proxyAmbiente();
  std::string_view proxy = a.https ? p.https : p.http;
  if (proxy.empty() || ehLoopback(a.host) || semProxy(a.host, p.excecoes)) return std::string();
  if (const auto sep = proxy.find("://"); sep != std::string_view::npos) {
    const std::string esquema = minusculasAscii(proxy.substr(0, sep));
    if (esquema != "http") return falha(erroHttp::proxyNaoSuportado, esquema);
    proxy.remove_prefix(sep + 3);
  }
  proxy = proxy.substr(0, proxy.find('/'));
  if (const auto arroba = proxy.rfind('@'); arroba != std::string_view::npos) proxy.remove_prefix(arroba + 1);
  if (proxy.empty()) return falha(erroHttp::proxyInvalido);
  return std::string(proxy);
}

// ---- Sessions -----------------------------------------------------------------------------------

// One session per proxy choice ("" direct), made at first use and kept: the environment's proxies are
// fixed for the process, so there are at most three. The proxy is the session's own, since some WinHTTP
// implementations (Wine's) ignore a proxy set on the request handle.
HINTERNET sessao(const std::string& proxy) {
  static std::mutex m;
  static std::map<std::string, internet> sessoes;
  std::lock_guard t(m);
  if (const auto i = sessoes.find(proxy); i != sessoes.end()) return i->second.get();
  auto s = [&] {
    // No agent name: the system's default identification goes out, as with the Linux client.
    const std::wstring nome = largo(proxy);
    internet h(proxy.empty() ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0)
                             : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, nome.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    if (!h) return h;
    DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(h.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos)) {
      protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // systems before TLS 1.3 support
      WinHttpSetOption(h.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos);
    }
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;  // refused before Windows 10 1607 and under Wine: HTTP/1.1
    WinHttpSetOption(h.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    DWORD nunca = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(h.get(), WINHTTP_OPTION_REDIRECT_POLICY, &nunca, sizeof nunca);
    return h;
  }();
  if (!s) return nullptr;
  return sessoes.emplace(proxy, std::move(s)).first->second.get();
}

// ---- One request ----------------------------------------------------------------------------------

// What the status callback of one request learns. It runs on the thread of the request's calls
// (synchronous handles): the stages are atomic, since the caller reads them for its deadlines while a
// call runs; the certificate's verdict is read only once the call has returned.
struct salto {
  std::string host;
  bool https = false;
  bool verificarCa = false;      // caExtra is in use for this https request
  bool certificadoOk = false;    // the callback checked the server's certificate and trusts it
  bool certificadoRuim = false;  // ... and refuses it
  std::atomic<bool> conectado{false};  // the TCP connection (to the server or the proxy) was made
  std::atomic<relogio::rep> quandoConectou{0};
  std::atomic<bool> enviando{false};   // past the TLS handshake (if any): the request is going out
  std::function<void()> avisar;         // each stage: the caller looks at its deadline again
};

void CALLBACK aoMudar(HINTERNET requisicao, DWORD_PTR contexto, DWORD status, LPVOID, DWORD) {
  auto* s = reinterpret_cast<salto*>(contexto);
  if (!s) return;
  if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER && !s->conectado) {
    s->quandoConectou = relogio::now().time_since_epoch().count();
    s->conectado = true;
    if (s->avisar) s->avisar();
  }
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) return;
  PCCERT_CONTEXT bruto = nullptr;
  DWORD n = sizeof bruto;
  // No certificate yet: the CONNECT to a proxy, before the tunnel's handshake.
  if (s->https && (!WinHttpQueryOption(requisicao, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &n) || !bruto)) return;
  std::unique_ptr<const CERT_CONTEXT, liberaCertificado> certificado(bruto);
  if (!s->enviando.exchange(true) && s->avisar) s->avisar();
  if (!s->verificarCa || !certificado) return;
  if (confiavelComCaExtra(certificado.get(), s->host)) s->certificadoOk = true;
  else s->certificadoRuim = true;
}

// The kind of failure a WinHTTP error number is; `viaProxy`: the proxy was being reached.
erroHttp erroDeWinHttp(DWORD codigo, bool viaProxy) {
  switch (codigo) {
    case ERROR_WINHTTP_TIMEOUT: return erroHttp::tempoEsgotado;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return viaProxy ? erroHttp::proxyNaoEncontrado : erroHttp::servidorNaoEncontrado;
    case ERROR_WINHTTP_CANNOT_CONNECT: return viaProxy ? erroHttp::semConexaoProxy : erroHttp::semConexaoServidor;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return erroHttp::conexaoInterrompida;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return erroHttp::certificadoNaoConfiavel;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return erroHttp::falhaTls;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return erroHttp::esquemaNaoPermitido;
    case ERROR_WINHTTP_INVALID_URL: return erroHttp::enderecoInvalido;
    case ERROR_NOT_ENOUGH_MEMORY: return erroHttp::memoriaInsuficiente;
    case ERROR_WINHTTP_OPERATION_CANCELLED: return erroHttp::requisicaoInterrompida;
    default: return erroHttp::falhaRede;
  }
}

std::string textoErro(DWORD codigo, bool viaProxy) {
  const std::string texto = textoErroHttp(erroDeWinHttp(codigo, viaProxy));
  // The page gets the player's words; WinHTTP's code is for whoever reads standard error.
  std::fprintf(stderr, "brasaforte: %s (WinHTTP %lu)\n", texto.c_str(), static_cast<unsigned long>(codigo));
  std::fflush(stderr);
  return texto;
}

std::optional<std::wstring> cabecalho(HINTERNET r, DWORD qual) {
  DWORD n = 0;
  WinHttpQueryHeaders(r, qual, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &n, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || n == 0) return std::nullopt;
  std::wstring v(n / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(r, qual, WINHTTP_HEADER_NAME_BY_INDEX, v.data(), &n, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  v.resize(n / sizeof(wchar_t));
  return v;
}

DWORD milissegundos(relogio::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<DWORD>(std::clamp<long long>(ms, 1, 0x7fffffff));
}

// Calls into the receiver; an exception becomes a failure of the request, nothing leaves the client.
struct chamada {
  bool excecao = false;
  template <class F>
  bool operator()(F f) {
    try {
      return f();
    } catch (...) {
      excecao = true;
      return false;
    }
  }
};

// Wakes the requests whose receivers asked to wait (acordarTransferencias).
struct {
  std::mutex m;
  std::condition_variable cv;
  unsigned long long vez = 0;
} despertador;

resultado<fimSalto> fazerSalto(const alvo& a, const std::string& referer, prazoHttp prazoGet, const receptor& r) {
  const auto prazo = prazoGet.fim;
  auto restante = [&] { return prazoGet.restante(); };
  if (restante() <= relogio::duration::zero()) return falha(erroHttp::tempoEsgotado);
  auto proxy = proxyPara(a);
  if (!proxy) return falha(proxy.error());
  const bool viaProxy = !proxy->empty();
  HINTERNET s = sessao(*proxy);
  if (!s) return falha(textoErro(GetLastError(), false));
  internet conexao(WinHttpConnect(s, largo(a.host).c_str(), a.porta, 0));
  if (!conexao) return falha(textoErro(GetLastError(), viaProxy));
  const std::wstring caminho = largo(a.caminho), ref = largo(referer);
  // The referrer goes as a header of our own: WinHttpOpenRequest's parameter is dropped by some WinHTTP
  // implementations (Wine's).
  internet req(WinHttpOpenRequest(conexao.get(), L"GET", caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  (a.https ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                                      WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  if (!req) return falha(textoErro(GetLastError(), viaProxy));
  HINTERNET h = req.get();

  // No cookies, no credentials, no redirects of WinHTTP's own.
  DWORD recursos = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &recursos, sizeof recursos);
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(h, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
  std::wstring nomeProxy = largo(*proxy);
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = viaProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
  info.lpszProxy = viaProxy ? nomeProxy.data() : nullptr;
  if (!WinHttpSetOption(h, WINHTTP_OPTION_PROXY, &info, sizeof info)) return falha(textoErro(GetLastError(), viaProxy));

  // The request's blocking calls run on a thread of their own (chamada_prazo_win32.hpp): what they and
  // the status callback use is owned by their function objects, and outlives a call given up on.
  chamadaComPrazo chamadas;
  const auto estadoDono = std::make_shared<salto>();
  salto& estado = *estadoDono;
  estado.host = a.host;
  estado.https = a.https;
  estado.verificarCa = a.https && !caExtra.empty();
  estado.avisar = chamadas.aviso();
  if (estado.verificarCa) {
    if (auto lido = caExtraLegivel(); !lido) return std::unexpected(lido.error());
    DWORD seguranca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &seguranca, sizeof seguranca);
  }
  DWORD_PTR contexto = reinterpret_cast<DWORD_PTR>(estadoDono.get());
  WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &contexto, sizeof contexto);
  WinHttpSetStatusCallback(h, aoMudar, WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER, 0);

  // Connecting within its 30 s, and the TLS handshake (with the request it carries) within its 10 s;
  // both within what is left of the overall limit.
  const auto tudo = restante();
  const DWORD conectar = milissegundos(std::min<relogio::duration>(tudo, limiteConexao));
  const DWORD handshake = milissegundos(std::min<relogio::duration>(tudo, limiteHandshake));
  WinHttpSetTimeouts(h, milissegundos(tudo), static_cast<int>(conectar), static_cast<int>(handshake),
                     static_cast<int>(handshake));
  const bool handshakeLimita = tudo > limiteHandshake;
  // The same limits, kept by the client itself: connecting, then (https) the handshake from the moment
  // of connection until the request goes out, then the overall limit.
  const auto inicio = relogio::now();
  const auto prazoEnvio = [&] {
    if (!estado.conectado) return std::min(prazo, inicio + limiteConexao);
    if (!a.https || estado.enviando) return prazo;
    return std::min(prazo, relogio::time_point(relogio::duration(estado.quandoConectou.load())) + limiteHandshake);
  };
  const auto prazoGeral = [&] { return prazo; };

  std::wstring cabecalhos = L"Accept-Encoding: gzip";
  if (!referer.empty()) cabecalhos += L"\r\nReferer: " + ref;
  const auto enviado = chamadas.executar(
      [h, cabecalhos, estadoDono] {
        return WinHttpSendRequest(h, cabecalhos.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
      },
      prazoEnvio);
  if (!enviado.noPrazo) {
    if (a.https && estado.conectado && !estado.enviando && handshakeLimita && relogio::now() < prazo)
      return falha(erroHttp::tempoEsgotadoHandshake);
    return falha(erroHttp::tempoEsgotado);
  }
  if (!enviado.ok) {
    const DWORD e = enviado.erro;
    if (estado.certificadoRuim) return falha(erroHttp::certificadoNaoConfiavel);
    if (e == ERROR_WINHTTP_TIMEOUT && a.https && estado.conectado && handshakeLimita)
      return falha(erroHttp::tempoEsgotadoHandshake);
    return falha(textoErro(e, viaProxy && !estado.conectado));
  }
  // The callback cannot stop the request itself: refuse here, before anything of the answer is read.
  if (estado.certificadoRuim || (estado.verificarCa && !estado.certificadoOk))
    return falha(erroHttp::certificadoNaoConfiavel);

  const DWORD espera = milissegundos(restante());
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&espera), sizeof espera);
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&espera), sizeof espera);
  const auto respondido = chamadas.executar([h, estadoDono] { return WinHttpReceiveResponse(h, nullptr); }, prazoGeral);
  if (!respondido.noPrazo) return falha(erroHttp::tempoEsgotado);
  if (!respondido.ok) {
    const DWORD e = respondido.erro;
    if (e == ERROR_WINHTTP_TIMEOUT && restante() > relogio::duration::zero() && a.https && handshakeLimita &&
        !estado.certificadoOk && !estado.verificarCa)
      return falha(erroHttp::tempoEsgotadoHandshake);
    return falha(textoErro(e, false));
  }

  DWORD status = 0, n = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                           &n, WINHTTP_NO_HEADER_INDEX))
    return falha(erroHttp::respostaInvalida);
  // Through a proxy, an https answer without the server's certificate is the proxy's own refusal of the
  // tunnel, not the site's.
  if (a.https && viaProxy) {
    PCCERT_CONTEXT bruto = nullptr;
    DWORD t = sizeof bruto;
    if (!WinHttpQueryOption(h, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &t) || !bruto)
      return falha(erroHttp::proxyRecusou, std::to_string(status));
    CertFreeCertificateContext(bruto);
  }

  fimSalto fim{.status = static_cast<long>(status)};
  if (ehRedirecao(fim.status)) {
    if (auto local = cabecalho(h, WINHTTP_QUERY_LOCATION); local && !aparar(estreito(*local)).empty()) {
      fim.redirecao = true;
      fim.destino = resolverLocal(a.url, estreito(*local));
      // A short redirect body is read and thrown away, so the connection can be reused; a longer one is
      // left unread, and closing the request drops its connection.
      auto lixo = std::make_shared<std::vector<char>>(16 * 1024);
      auto lidos = std::make_shared<DWORD>(0);
      for (std::int64_t total = 0; total < limiteCorpoRedirecao; total += *lidos) {
        const auto lido = chamadas.executar(
            [h, lixo, lidos] { return WinHttpReadData(h, lixo->data(), static_cast<DWORD>(lixo->size()), lidos.get()); },
            prazoGeral);
        if (!lido.noPrazo || !lido.ok || *lidos == 0) break;
      }
      return fim;
    }
  }

  chamada chamar;
  if (!chamar([&] { return r.inicio(fim.status); })) {
    if (chamar.excecao) return falha(erroHttp::falhaResposta);
    fim.parou = true;
    return fim;
  }

  const auto codificacao = cabecalho(h, WINHTTP_QUERY_CONTENT_ENCODING);
  const std::string cod = codificacao ? minusculasAscii(aparar(estreito(*codificacao))) : std::string();
  const bool gzip = cod == "gzip" || cod == "x-gzip";
  std::optional<unsigned long long> declarado;
  if (const auto tamanho = cabecalho(h, WINHTTP_QUERY_CONTENT_LENGTH)) {
    try {
      declarado = std::stoull(estreito(*tamanho));
    } catch (...) {
    }
  }
  // Each request runs on its caller's thread, so a receiver that cannot take a piece yet holds up only
  // its own request: it waits here, within the time limit, until acordarTransferencias() or the limit.
  bool esgotado = false;
  auto entregar = [&](std::string_view pedaco) {
    return chamar([&] {
      // The receiver is asked without the lock held: it may wake the others itself.
      while (r.cabe) {
        std::unique_lock t(despertador.m);
        const auto vez = despertador.vez;
        t.unlock();
        if (r.cabe(pedaco.size())) break;
        t.lock();
        if (!despertador.cv.wait_until(t, prazo, [&] { return despertador.vez != vez; })) {
          esgotado = true;
          return false;
        }
      }
      return r.dados(pedaco);
    });
  };
  auto d = gzip ? std::make_unique<descompactador>() : nullptr;
  unsigned long long recebidos = 0;
  const auto buffer = std::make_shared<std::vector<char>>(64 * 1024);
  const auto lidos = std::make_shared<DWORD>(0);
  for (;;) {
    if (restante() <= relogio::duration::zero()) return falha(erroHttp::tempoEsgotado);
    const DWORD ate = milissegundos(restante());
    WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&ate), sizeof ate);
    *lidos = 0;
    const auto lido = chamadas.executar(
        [h, buffer, lidos] { return WinHttpReadData(h, buffer->data(), static_cast<DWORD>(buffer->size()), lidos.get()); },
        prazoGeral);
    if (!lido.noPrazo) return falha(erroHttp::tempoEsgotado);
    if (!lido.ok) return falha(textoErro(lido.erro, false));
    if (*lidos == 0) break;
    recebidos += *lidos;
    const std::string_view pedaco(buffer->data(), *lidos);
    bool corrompido = false;
    const bool segue = d ? d->alimentar(pedaco, entregar, corrompido) : entregar(pedaco);
    if (chamar.excecao) return falha(erroHttp::falhaResposta);
    if (esgotado) return falha(erroHttp::tempoEsgotado);
    if (corrompido) return falha(erroHttp::compactadoInvalido);
    if (!segue) {
      fim.parou = true;
      return fim;
    }
  }
  // WinHTTP may end a body cut short by the server as if it were complete.
  if ((declarado && recebidos < *declarado) || (d && !d->terminou())) return falha(erroHttp::conexaoInterrompida);
  return fim;
}

}  // namespace

void acordarTransferencias() {
  {
    std::lock_guard t(despertador.m);
    ++despertador.vez;
  }
  despertador.cv.notify_all();
}

clienteHttp::clienteHttp(std::chrono::milliseconds limite) : limite_(limite) {}

clienteHttp clienteHttp::comLimite(std::chrono::milliseconds limite) const { return clienteHttp(limite); }

resultado<long> clienteHttp::get(std::string_view url, const receptor& r) const {
  const auto prazo = prazoHttp::daqui(limite_);
  return seguirRedirecoes(url, prepararUrl, [&](const alvo& atual, const std::string& referer) {
    return fazerSalto(atual, referer, prazo, r);
  });
}

}  // namespace brasaforte
