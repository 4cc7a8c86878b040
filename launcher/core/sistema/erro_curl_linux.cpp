// Maps CURLcode to the launcher's error texts.
#include "erro_curl_linux.hpp"

namespace brasaforte {
namespace {

std::string_view motivo(CURLcode c) {
  switch (c) {
    case CURLE_OPERATION_TIMEDOUT: return "tempo esgotado";
    case CURLE_COULDNT_RESOLVE_HOST: return "servidor não encontrado (falha ao resolver o nome)";
    case CURLE_COULDNT_RESOLVE_PROXY: return "proxy não encontrado (falha ao resolver o nome)";
    case CURLE_COULDNT_CONNECT: return "não foi possível conectar ao servidor (conexão recusada ou inalcançável)";
    case CURLE_PEER_FAILED_VERIFICATION: return "certificado do servidor não confiável";
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return "não foi possível ler os certificados confiáveis";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT: return "falha na conexão segura (TLS)";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return "conexão interrompida";
    case CURLE_UNSUPPORTED_PROTOCOL: return "esquema de endereço não permitido";
    case CURLE_URL_MALFORMAT: return "endereço inválido";
    case CURLE_TOO_MANY_REDIRECTS: return "redirecionamentos demais";
    case CURLE_BAD_CONTENT_ENCODING: return "conteúdo compactado inválido";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return "falha no protocolo HTTP/2";
    case CURLE_WEIRD_SERVER_REPLY: return "resposta inválida do servidor";
    case CURLE_PROXY: return "falha no proxy";
    case CURLE_OUT_OF_MEMORY: return "memória insuficiente";
    case CURLE_ABORTED_BY_CALLBACK: return "requisição interrompida";
    default: return "falha na rede";
  }
}

}  // namespace

std::string textoErroCurl(CURLcode codigo, long codigoProxy) {
  if (codigoProxy != 0 && codigoProxy != 200) return "o proxy recusou a conexão (HTTP " + std::to_string(codigoProxy) + ")";
  return std::string(motivo(codigo));
}

std::string detalheCurl(CURLcode codigo, std::string_view detalhe) {
  std::string extra(detalhe.empty() ? std::string_view(curl_easy_strerror(codigo)) : detalhe);
  for (char& c : extra)
    if (c == '\n' || c == '\r') c = ' ';
  while (!extra.empty() && extra.back() == ' ') extra.pop_back();
  return extra;
}

}  // namespace brasaforte
