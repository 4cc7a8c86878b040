// The HTTPS client on WinHTTP (http.hpp): one process-wide session, so every client shares one pool of
// kept-alive connections; synchronous requests, safe from any number of threads. Redirects are followed
// here, hop by hop (http and https only, 10 requests in all), so that each hop gets its own proxy choice
// and referrer; the proxy comes only from the environment (never WinHTTP's or the system's settings),
// loopback is never proxied. gzip is asked for and decoded here with zlib. Touches the network and, when
// set, reads the caExtra bundle.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "constantes.hpp"
#include "http.hpp"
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

struct fechaLoja {
  void operator()(HCERTSTORE h) const { CertCloseStore(h, 0); }
};
struct liberaCadeia {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};
struct liberaCertificado {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};

// ---- Addresses ----------------------------------------------------------------------------------

struct alvo {
  bool https = false;
  std::string host;      // as written, IPv6 without brackets
  INTERNET_PORT porta = 0;
  std::string caminho;   // path and query, never empty
  std::string url;       // without user information and fragment: what goes out as a referrer
};

bool ehEsquema(std::string_view e) {
  if (e.empty()) return false;
  for (char c : e)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return false;
  return true;
}

// An absolute http or https URL. User information and the fragment are dropped: they are never sent.
resultado<alvo> prepararUrl(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return falha("endereço inválido: " + std::string(url));
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || !ehEsquema(url.substr(0, sep))) return falha("endereço inválido: " + std::string(url));
  const std::string esquema = minusculasAscii(url.substr(0, sep));
  if (esquema != "http" && esquema != "https") return falha("esquema de endereço não permitido: " + esquema);
  alvo a;
  a.https = esquema == "https";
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
    if (fecha == std::string_view::npos) return falha("endereço inválido: " + std::string(url));
    a.host = std::string(autoridade.substr(1, fecha - 1));
    auto depois = autoridade.substr(fecha + 1);
    if (!depois.empty() && !depois.starts_with(':')) return falha("endereço inválido: " + std::string(url));
    if (!depois.empty()) porta = depois.substr(1);
  } else {
    const auto doisPontos = autoridade.find(':');
    a.host = std::string(autoridade.substr(0, doisPontos));
    if (doisPontos != std::string_view::npos) porta = autoridade.substr(doisPontos + 1);
  }
  if (a.host.empty()) return falha("endereço inválido: " + std::string(url));
  unsigned numero = 0;
  if (porta.size() > 5) return falha("endereço inválido: " + std::string(url));
  for (char c : porta) {
    if (c < '0' || c > '9') return falha("endereço inválido: " + std::string(url));
    numero = numero * 10 + static_cast<unsigned>(c - '0');
  }
  if (numero > 65535 || (!porta.empty() && numero == 0)) return falha("endereço inválido: " + std::string(url));
  a.porta = static_cast<INTERNET_PORT>(porta.empty() ? (a.https ? 443 : 80) : numero);
  a.caminho = std::move(caminho);
  const bool ipv6 = a.host.find(':') != std::string::npos;
  a.url = esquema + "://" + (ipv6 ? "[" + a.host + "]" : a.host) + (porta.empty() ? "" : ":" + std::string(porta)) + a.caminho;
  return a;
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string semPontos(std::string_view caminho) {
  std::vector<std::string_view> partes;
  const bool barraFinal = caminho.ends_with("/") || caminho.ends_with("/.") || caminho.ends_with("/..");
  std::size_t i = 0;
  while (i <= caminho.size()) {
    auto fim = caminho.find('/', i);
    if (fim == std::string_view::npos) fim = caminho.size();
    auto p = caminho.substr(i, fim - i);
    if (p == "..") {
      if (!partes.empty()) partes.pop_back();
    } else if (p != "." && !p.empty()) {
      partes.push_back(p);
    }
    i = fim + 1;
  }
  std::string r;
  for (auto p : partes) {
    r += '/';
    r += p;
  }
  if (r.empty() || barraFinal) r += '/';
  return r;
}

// The URL a Location header names, resolved against the current one (RFC 3986, 5.2).
std::string resolver(const alvo& base, std::string_view local) {
  local = aparar(local);
  const auto sep = local.find("://");
  const auto primeiro = local.find_first_of("/?#");
  if (sep != std::string_view::npos && (primeiro == std::string_view::npos || sep < primeiro) &&
      ehEsquema(local.substr(0, sep)))
    return std::string(local);
  // "scheme:..." without "//" (such as "file:x"): a scheme all the same.
  if (const auto dois = local.find(':');
      dois != std::string_view::npos && (primeiro == std::string_view::npos || dois < primeiro) &&
      ehEsquema(local.substr(0, dois)))
    return std::string(local);
  const std::string origem = base.url.substr(0, base.url.find('/', base.url.find("://") + 3));
  const std::string esquema = base.https ? "https:" : "http:";
  if (local.starts_with("//")) return esquema + std::string(local);
  const std::string caminhoBase = base.caminho.substr(0, base.caminho.find('?'));
  if (local.empty()) return base.url;
  if (local.starts_with('?')) return origem + caminhoBase + std::string(local);
  if (local.starts_with('#')) return base.url + std::string(local);
  const auto fimCaminho = local.find_first_of("?#");
  const std::string_view caminho = local.substr(0, fimCaminho);
  const std::string_view cauda = fimCaminho == std::string_view::npos ? std::string_view() : local.substr(fimCaminho);
  std::string junto;
  if (caminho.starts_with('/')) junto = std::string(caminho);
  else junto = caminhoBase.substr(0, caminhoBase.rfind('/') + 1) + std::string(caminho);
  return origem + semPontos(junto) + std::string(cauda);
}

bool loopback(std::string_view host) {
  const std::string h = minusculasAscii(host);
  return h == "localhost" || h.ends_with(".localhost") || h == "::1" || h.starts_with("127.");
}

// The proxy for one hop as WinHTTP wants it ("host:port"; a scheme makes it fail), or "" for direct.
resultado<std::string> proxyPara(const alvo& a) {
  const auto& p = proxyAmbiente();
  std::string_view proxy = a.https ? p.https : p.http;
  if (proxy.empty() || loopback(a.host) || semProxy(a.host, p.excecoes)) return std::string();
  if (const auto sep = proxy.find("://"); sep != std::string_view::npos) {
    const std::string esquema = minusculasAscii(proxy.substr(0, sep));
    if (esquema != "http") return falha("esquema de proxy não suportado: " + esquema);
    proxy.remove_prefix(sep + 3);
  }
  proxy = proxy.substr(0, proxy.find('/'));
  if (const auto arroba = proxy.rfind('@'); arroba != std::string_view::npos) proxy.remove_prefix(arroba + 1);
  if (proxy.empty()) return falha("proxy inválido no ambiente");
  return std::string(proxy);
}

// ---- Session and the extra CA -------------------------------------------------------------------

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

// The certificates of caExtra in a store of their own, read once; an unreadable bundle fails every
// https request.
using lojaCa = std::unique_ptr<void, fechaLoja>;
const resultado<lojaCa>& certificadosExtras() {
  static const resultado<lojaCa> loja = []() -> resultado<lojaCa> {
    const std::string nome(caExtra);
    std::ifstream f(caminhoUtf8(nome), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    const std::string pem = s.str();
    const std::string erro = "certificados extras ilegíveis: " + nome;
    if (!f || pem.empty()) return falha(erro);
    lojaCa l(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!l) return falha(erro);
    int lidos = 0;
    constexpr std::string_view inicio = "-----BEGIN CERTIFICATE-----", fim = "-----END CERTIFICATE-----";
    for (std::size_t i = pem.find(inicio); i != std::string::npos; i = pem.find(inicio, i)) {
      const auto j = pem.find(fim, i);
      if (j == std::string::npos) break;
      const std::string bloco = pem.substr(i, j + fim.size() - i);
      DWORD n = 0;
      if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()), CRYPT_STRING_BASE64HEADER, nullptr, &n,
                               nullptr, nullptr)) {
        std::vector<BYTE> der(n);
        if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                 &n, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(l.get(), X509_ASN_ENCODING, der.data(), n, CERT_STORE_ADD_USE_EXISTING,
                                             nullptr))
          ++lidos;
      }
      i = j;
    }
    if (lidos == 0) return falha(erro);
    return l;
  }();
  return loja;
}

// Whether the server's certificate is trusted with caExtra as one more root: a chain whose only fault
// is an untrusted root, that root one of caExtra's, and the SSL policy (name, dates, usage) passing for
// `host`. WinHTTP itself was told to let the unknown root through; every other check stays its own.
bool confiavelComCaExtra(PCCERT_CONTEXT servidor, const std::string& host) {
  const auto& loja = certificadosExtras();
  if (!loja) return false;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT bruta = nullptr;
  if (!CertGetCertificateChain(nullptr, servidor, nullptr, loja->get(), &para, 0, nullptr, &bruta)) return false;
  std::unique_ptr<const CERT_CHAIN_CONTEXT, liberaCadeia> cadeia(bruta);
  const DWORD erros = cadeia->TrustStatus.dwErrorStatus;
  if (erros != CERT_TRUST_NO_ERROR) {
    if (erros != CERT_TRUST_IS_UNTRUSTED_ROOT || cadeia->cChain < 1 || cadeia->rgpChain[0]->cElement < 1) return false;
    const CERT_SIMPLE_CHAIN* simples = cadeia->rgpChain[0];
    PCCERT_CONTEXT raiz = simples->rgpElement[simples->cElement - 1]->pCertContext;
    PCCERT_CONTEXT achado = CertFindCertificateInStore(loja->get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, raiz, nullptr);
    if (!achado) return false;
    CertFreeCertificateContext(achado);
  }
  std::wstring nome = largo(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = erros == CERT_TRUST_NO_ERROR ? 0 : SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  ssl.pwszServerName = nome.data();
  CERT_CHAIN_POLICY_PARA politica{};
  politica.cbSize = sizeof politica;
  politica.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS estado{};
  estado.cbSize = sizeof estado;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, cadeia.get(), &politica, &estado) && estado.dwError == 0;
}

// ---- One request ----------------------------------------------------------------------------------

// What the status callback of one request learns; it runs on the calling thread (synchronous handles).
struct salto {
  std::string host;
  bool conectado = false;        // the TCP connection (to the server or the proxy) was made
  bool verificarCa = false;      // caExtra is in use for this https request
  bool certificadoOk = false;    // the callback checked the server's certificate and trusts it
  bool certificadoRuim = false;  // ... and refuses it
};

void CALLBACK aoMudar(HINTERNET requisicao, DWORD_PTR contexto, DWORD status, LPVOID, DWORD) {
  auto* s = reinterpret_cast<salto*>(contexto);
  if (!s) return;
  if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER) s->conectado = true;
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !s->verificarCa) return;
  PCCERT_CONTEXT bruto = nullptr;
  DWORD n = sizeof bruto;
  // No certificate yet: the CONNECT to a proxy, before the tunnel's handshake.
  if (!WinHttpQueryOption(requisicao, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &n) || !bruto) return;
  std::unique_ptr<const CERT_CONTEXT, liberaCertificado> certificado(bruto);
  if (confiavelComCaExtra(certificado.get(), s->host)) s->certificadoOk = true;
  else s->certificadoRuim = true;
}

std::string textoErro(DWORD codigo, bool viaProxy) {
  std::string texto;
  switch (codigo) {
    case ERROR_WINHTTP_TIMEOUT: texto = "tempo esgotado"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      texto = viaProxy ? "proxy não encontrado (falha ao resolver o nome)" : "servidor não encontrado (falha ao resolver o nome)";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      texto = viaProxy ? "não foi possível conectar ao proxy (conexão recusada ou inalcançável)"
                       : "não foi possível conectar ao servidor (conexão recusada ou inalcançável)";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: texto = "conexão interrompida"; break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: texto = "certificado do servidor não confiável"; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: texto = "falha na conexão segura (TLS)"; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: texto = "esquema de endereço não permitido"; break;
    case ERROR_WINHTTP_INVALID_URL: texto = "endereço inválido"; break;
    case ERROR_NOT_ENOUGH_MEMORY: texto = "memória insuficiente"; break;
    case ERROR_WINHTTP_OPERATION_CANCELLED: texto = "requisição interrompida"; break;
    default: texto = "falha na rede"; break;
  }
  // The page gets the player's words; WinHTTP's code is for whoever reads standard error.
  std::fprintf(stderr, "brasaforte: %s (WinHTTP %lu)\n", texto.c_str(), static_cast<unsigned long>(codigo));
  std::fflush(stderr);
  return texto;
}

bool ehRedirecao(DWORD status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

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

// gzip decoding of a body, fed piece by piece.
class descompactador {
 public:
  descompactador() { ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }
  ~descompactador() {
    if (ok_) inflateEnd(&z_);
  }
  descompactador(const descompactador&) = delete;
  descompactador& operator=(const descompactador&) = delete;

  bool terminou() const { return fim_; }

  // Decodes `entrada` and hands the output to `saida`; false on a corrupt stream (`erro`) or when
  // `saida` says stop.
  template <class F>
  bool alimentar(std::string_view entrada, F&& saida, bool& erro) {
    if (!ok_) return !(erro = true);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
    z_.avail_in = static_cast<uInt>(entrada.size());
    while (z_.avail_in > 0 && !fim_) {
      z_.next_out = reinterpret_cast<Bytef*>(buffer_);
      z_.avail_out = sizeof buffer_;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return !(erro = true);
      if (r == Z_STREAM_END) fim_ = true;  // bytes after the stream are ignored
      const std::size_t n = sizeof buffer_ - z_.avail_out;
      if (n > 0 && !saida(std::string_view(buffer_, n))) return false;
      if (r == Z_BUF_ERROR && n == 0) break;
    }
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool fim_ = false;
  char buffer_[64 * 1024];
};

struct fimSalto {
  long status = 0;
  bool redirecao = false;
  std::string destino;  // Location, for a redirect
};

// Wakes the requests whose receivers asked to wait (acordarTransferencias).
struct {
  std::mutex m;
  std::condition_variable cv;
  unsigned long long vez = 0;
} despertador;

resultado<fimSalto> fazerSalto(const alvo& a, const std::string& referer, relogio::time_point prazo, const receptor& r,
                               bool& parou) {
  auto restante = [&] { return prazo - relogio::now(); };
  if (restante() <= relogio::duration::zero()) return falha("tempo esgotado");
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

  salto estado{.host = a.host, .verificarCa = a.https && !caExtra.empty()};
  if (estado.verificarCa) {
    if (!certificadosExtras()) return falha(certificadosExtras().error());
    DWORD seguranca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &seguranca, sizeof seguranca);
  }
  DWORD_PTR contexto = reinterpret_cast<DWORD_PTR>(&estado);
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

  std::wstring cabecalhos = L"Accept-Encoding: gzip";
  if (!referer.empty()) cabecalhos += L"\r\nReferer: " + ref;
  if (!WinHttpSendRequest(h, cabecalhos.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    const DWORD e = GetLastError();
    if (estado.certificadoRuim) return falha("certificado do servidor não confiável");
    if (e == ERROR_WINHTTP_TIMEOUT && a.https && estado.conectado && handshakeLimita)
      return falha("tempo esgotado no handshake TLS");
    return falha(textoErro(e, viaProxy && !estado.conectado));
  }
  // The callback cannot stop the request itself: refuse here, before anything of the answer is read.
  if (estado.certificadoRuim || (estado.verificarCa && !estado.certificadoOk))
    return falha("certificado do servidor não confiável");

  const DWORD espera = milissegundos(restante());
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&espera), sizeof espera);
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&espera), sizeof espera);
  if (!WinHttpReceiveResponse(h, nullptr)) {
    const DWORD e = GetLastError();
    if (e == ERROR_WINHTTP_TIMEOUT && restante() > relogio::duration::zero() && a.https && handshakeLimita &&
        !estado.certificadoOk && !estado.verificarCa)
      return falha("tempo esgotado no handshake TLS");
    return falha(textoErro(e, false));
  }

  DWORD status = 0, n = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                           &n, WINHTTP_NO_HEADER_INDEX))
    return falha("resposta inválida do servidor");
  // Through a proxy, an https answer without the server's certificate is the proxy's own refusal of the
  // tunnel, not the site's.
  if (a.https && viaProxy) {
    PCCERT_CONTEXT bruto = nullptr;
    DWORD t = sizeof bruto;
    if (!WinHttpQueryOption(h, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &t) || !bruto)
      return falha("o proxy recusou a conexão (HTTP " + std::to_string(status) + ")");
    CertFreeCertificateContext(bruto);
  }

  fimSalto fim{.status = static_cast<long>(status), .redirecao = false, .destino = {}};
  if (ehRedirecao(status)) {
    if (auto local = cabecalho(h, WINHTTP_QUERY_LOCATION); local && !aparar(estreito(*local)).empty()) {
      fim.redirecao = true;
      fim.destino = estreito(*local);
      // A short redirect body is read and thrown away, so the connection can be reused; a longer one is
      // left unread, and closing the request drops its connection.
      char lixo[16 * 1024];
      DWORD lidos = 0;
      for (std::int64_t total = 0;
           total < limiteCorpoRedirecao && WinHttpReadData(h, lixo, sizeof lixo, &lidos) && lidos > 0;)
        total += lidos;
      return fim;
    }
  }

  chamada chamar;
  if (!chamar([&] { return r.inicio(fim.status); })) {
    if (chamar.excecao) return falha("falha ao tratar a resposta");
    parou = true;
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
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    if (restante() <= relogio::duration::zero()) return falha("tempo esgotado");
    const DWORD ate = milissegundos(restante());
    WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&ate), sizeof ate);
    DWORD lidos = 0;
    if (!WinHttpReadData(h, buffer.data(), static_cast<DWORD>(buffer.size()), &lidos))
      return falha(textoErro(GetLastError(), false));
    if (lidos == 0) break;
    recebidos += lidos;
    const std::string_view pedaco(buffer.data(), lidos);
    bool corrompido = false;
    const bool segue = d ? d->alimentar(pedaco, entregar, corrompido) : entregar(pedaco);
    if (chamar.excecao) return falha("falha ao tratar a resposta");
    if (esgotado) return falha("tempo esgotado");
    if (corrompido) return falha("conteúdo compactado inválido");
    if (!segue) {
      parou = true;
      return fim;
    }
  }
  // WinHTTP may end a body cut short by the server as if it were complete.
  if ((declarado && recebidos < *declarado) || (d && !d->terminou())) return falha("conexão interrompida");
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
  const auto prazo = relogio::now() + limite_;
  auto atual = prepararUrl(url);
  if (!atual) return std::unexpected(atual.error());
  std::string referer;
  for (int requisicao = 1;; ++requisicao) {
    bool parou = false;
    auto s = fazerSalto(*atual, referer, prazo, r, parou);
    if (!s) return std::unexpected(s.error());
    if (parou || !s->redirecao) return s->status;
    if (requisicao == maxRequisicoes) return falha("redirecionamentos demais");
    auto proxima = prepararUrl(resolver(*atual, s->destino));
    if (!proxima) return falha("redirecionamento recusado: " + proxima.error());
    // The previous address goes as referrer, but never from https down to http.
    referer = atual->https && !proxima->https ? std::string() : atual->url;
    atual = std::move(proxima);
  }
}

}  // namespace brasaforte
