// What the HTTPS client does the same on every platform, whatever carries the bytes: the redirect loop
// and its rules, the referrer each hop sends, Location resolved against the current address, loopback,
// the time left, and the one table of the player's texts for each kind of failure. Private to the
// client (http_linux.cpp, http_win32.cpp); touches nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "constantes.hpp"
#include "resultado.hpp"

namespace brasaforte {

// Why a request failed, as the player is told. Each backend maps its own codes to one of these.
enum class erroHttp {
  tempoEsgotado,
  tempoEsgotadoHandshake,
  servidorNaoEncontrado,
  proxyNaoEncontrado,
  semConexaoServidor,
  semConexaoProxy,
  proxyRecusou,  // the CONNECT answer was not 200: its status follows the text
  certificadoNaoConfiavel,
  certificadosIlegiveis,
  caExtraIlegivel,  // the bundle built in (caExtra): its name follows
  falhaTls,
  conexaoInterrompida,
  esquemaNaoPermitido,
  enderecoInvalido,
  redirecionamentosDemais,
  redirecionamentoSemDestino,
  redirecionamentoRecusado,
  compactadoInvalido,
  falhaHttp2,
  respostaInvalida,
  falhaProxy,
  proxyNaoSuportado,
  proxyInvalido,
  memoriaInsuficiente,
  requisicaoInterrompida,
  falhaResposta,  // the receiver threw
  falhaRede,
};

// The player's words for `tipo`, from the one table.
std::string textoErroHttp(erroHttp tipo);
// ... followed by ": " and `detalhe` (the address, the scheme, the reason of a refused redirect), even an
// empty one; for proxyRecusou `detalhe` is the status, written "(HTTP n)".
std::string textoErroHttp(erroHttp tipo, std::string_view detalhe);

inline std::unexpected<std::string> falha(erroHttp tipo) { return falha(textoErroHttp(tipo)); }
inline std::unexpected<std::string> falha(erroHttp tipo, std::string_view detalhe) {
  return falha(textoErroHttp(tipo, detalhe));
}

// An address ready to be requested: absolute, http or https, without user information and fragment.
// Each backend adds what its transport needs.
struct enderecoHttp {
  std::string url;
  bool https = false;
};

// Whether a scheme (in lower case) may be requested: true for https, false for http, else the failure.
resultado<bool> esquemaHttp(std::string_view esquema);

// Whether `e` has the form of a URL scheme (RFC 3986, 3.1).
bool ehEsquema(std::string_view e);

// Removes "." and ".." segments of a path (RFC 3986, 5.2.4).
std::string semPontos(std::string_view caminho);

// The address a Location value names, resolved against `base`, a prepared address (RFC 3986, 5.2). An
// absolute value comes back as it is, whatever its scheme: preparing it judges that.
std::string resolverLocal(std::string_view base, std::string_view local);

// The Referer of the request after a redirect from `de` to an https or http address: the previous
// address, but never from https down to http ("" sends none).
std::string refererPara(const enderecoHttp& de, bool paraHttps);

bool ehRedirecao(long status);

// A name or address that is this machine: never reached through a proxy.
bool ehLoopback(std::string_view host);

// The moment a whole GET must have ended by.
struct prazoHttp {
  using relogio = std::chrono::steady_clock;
  relogio::time_point fim;

  static prazoHttp daqui(std::chrono::milliseconds limite) { return {relogio::now() + limite}; }
  relogio::duration restante() const { return fim - relogio::now(); }
  std::chrono::milliseconds restanteMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(restante());
  }
};

// What one request of a GET ended with.
struct fimSalto {
  long status = 0;
  bool redirecao = false;  // a redirect to follow
  bool parou = false;      // the receiver stopped (or refused) the body: the GET ends here
  std::string destino{};   // for a redirect: the absolute address it names, "" when none is valid
};

// One GET: `preparar(url)` makes an address of the backend's (with `url` and `https` as enderecoHttp),
// `salto(endereco, referer)` runs one request. Redirects are followed hop by hop, maxRequisicoes
// requests in all, each through `preparar` again.
template <class Preparar, class Salto>
resultado<long> seguirRedirecoes(std::string_view url, Preparar&& preparar, Salto&& salto) {
  auto atual = preparar(url);
  if (!atual) return std::unexpected(atual.error());
  std::string referer;
  for (int requisicao = 1;; ++requisicao) {
    resultado<fimSalto> s = salto(*atual, std::as_const(referer));
    if (!s) return std::unexpected(s.error());
    if (s->parou || !s->redirecao) return s->status;
    if (requisicao == maxRequisicoes) return falha(erroHttp::redirecionamentosDemais);
    if (s->destino.empty()) return falha(erroHttp::redirecionamentoSemDestino);
    auto proxima = preparar(s->destino);
    if (!proxima) return falha(erroHttp::redirecionamentoRecusado, proxima.error());
    referer = refererPara(*atual, proxima->https);
    atual = std::move(proxima);
  }
}

}  // namespace brasaforte
