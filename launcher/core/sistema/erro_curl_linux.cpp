// Maps CURLcode to the HTTP client's kinds of failure; their texts are politica_http's.
#include "erro_curl_linux.hpp"

namespace brasaforte {

// Turns the outcome of a libcurl transfer into two texts: one for the player, one for the log. The
// player's text comes from sorting the code into a kind here, unless a proxy's refusal takes
// precedence; the log's text keeps libcurl's own wording. The functions share no state, and codes
// without a case of their own become the general network failure.
erroHttp erroDeCurl(CURLcode c) {
  switch (c) {
    case CURLE_OPERATION_TIMEDOUT: return erroHttp::tempoEsgotado;
    case CURLE_COULDNT_RESOLVE_HOST: return erroHttp::servidorNaoEncontrado;
    case CURLE_COULDNT_RESOLVE_PROXY: return erroHttp::proxyNaoEncontrado;
    case CURLE_COULDNT_CONNECT: return erroHttp::semConexaoServidor;
    case CURLE_PEER_FAILED_VERIFICATION: return erroHttp::certificadoNaoConfiavel;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return erroHttp::certificadosIlegiveis;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT: return erroHttp::falhaTls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return erroHttp::conexaoInterrompida;
    case CURLE_UNSUPPORTED_PROTOCOL: return erroHttp::esquemaNaoPermitido;
    case CURLE_URL_MALFORMAT: return erroHttp::enderecoInvalido;
    case CURLE_TOO_MANY_REDIRECTS: return erroHttp::redirecionamentosDemais;
    case CURLE_BAD_CONTENT_ENCODING: return erroHttp::compactadoInvalido;
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return erroHttp::falhaHttp2;
    case CURLE_WEIRD_SERVER_REPLY: return erroHttp::respostaInvalida;
    case CURLE_PROXY: return erroHttp::falhaProxy;
    case CURLE_OUT_OF_MEMORY: return erroHttp::memoriaInsuficiente;
    case CURLE_ABORTED_BY_CALLBACK: return erroHttp::requisicaoInterrompida;
    default: return erroHttp::falhaRede;
  }
}

std::string textoErroCurl(CURLcode codigo, long codigoProxy) {
  // Checked before the code, since the proxy's answer says more: a CONNECT status of 407 gives
  // proxyRecusou with "407", whatever `codigo` is. 0 and 200 fall through to the code's own kind.
  if (codigoProxy != 0 && codigoProxy != 200) return textoErroHttp(erroHttp::proxyRecusou, std::to_string(codigoProxy));
  return textoErroHttp(erroDeCurl(codigo));
}

std::string detalheCurl(CURLcode codigo, std::string_view detalhe) {
  std::string extra(detalhe.empty() ? std::string_view(curl_easy_strerror(codigo)) : detalhe);
  // Each break becomes one space, so "a\r\nb\n" ends as "a", two spaces and "b", once the loop
  // below trims the end.
  for (char& c : extra)
    if (c == '\n' || c == '\r') c = ' ';
  while (!extra.empty() && extra.back() == ' ') extra.pop_back();
  return extra;
}

}  // namespace brasaforte
