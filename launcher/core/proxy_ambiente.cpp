// Reads the standard proxy variables. Touches only the environment, once.
#include "proxy_ambiente.hpp"

#include <cstdlib>

namespace brasaforte {
namespace {

// The upper-case variable wins, as on Windows, where names are not case-sensitive; an empty one counts
// as unset.
std::string variavel(const char* maiuscula, const char* minuscula) {
  for (const char* nome : {maiuscula, minuscula}) {
    const char* v = std::getenv(nome);
    if (v && *v) return v;
  }
  return {};
}

}  // namespace

proxiesAmbiente lerProxyAmbiente() {
  proxiesAmbiente p;
  p.https = variavel("HTTPS_PROXY", "https_proxy");
  p.http = variavel("HTTP_PROXY", "http_proxy");
  std::string excecoes = variavel("NO_PROXY", "no_proxy");
  // Loopback never goes through a proxy, whatever the list says. libcurl honours "*" (no proxy for
  // anything) only as the whole list.
  if (excecoes == "*") p.excecoes = "*";
  else p.excecoes = (excecoes.empty() ? "" : excecoes + ",") + "localhost,127.0.0.0/8,::1";
  return p;
}

const proxiesAmbiente& proxyAmbiente() {
  static const proxiesAmbiente p = lerProxyAmbiente();
  return p;
}

}  // namespace brasaforte
