// Reads the standard proxy variables. Touches only the environment, once.
#include "proxy_ambiente.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "texto.hpp"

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

std::optional<std::uint32_t> ipv4(std::string_view t) {
  std::uint32_t valor = 0;
  int partes = 0;
  while (true) {
    const auto ponto = t.find('.');
    const auto p = t.substr(0, ponto);
    if (p.empty() || p.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 255) return std::nullopt;
    valor = (valor << 8) | n;
    ++partes;
    if (ponto == std::string_view::npos) break;
    t.remove_prefix(ponto + 1);
  }
  if (partes != 4) return std::nullopt;
  return valor;
}

bool casa(std::string_view host, std::string_view item) {
  if (const auto barra = item.find('/'); barra != std::string_view::npos) {
    const auto rede = ipv4(item.substr(0, barra)), endereco = ipv4(host);
    unsigned bits = 0;
    const auto texto = item.substr(barra + 1);
    if (!rede || !endereco || texto.empty() || texto.size() > 2) return false;
    for (char c : texto) {
      if (c < '0' || c > '9') return false;
      bits = bits * 10 + static_cast<unsigned>(c - '0');
    }
    if (bits > 32) return false;
    const std::uint32_t mascara = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*rede & mascara) == (*endereco & mascara);
  }
  if (item.starts_with('.')) item.remove_prefix(1);
  if (item.empty()) return false;
  const std::string h = minusculasAscii(host), i = minusculasAscii(item);
  return h == i || (h.size() > i.size() && h.ends_with(i) && h[h.size() - i.size() - 1] == '.');
}

}  // namespace

bool semProxy(std::string_view host, std::string_view excecoes) {
  if (aparar(excecoes) == "*") return true;
  while (!excecoes.empty()) {
    const auto virgula = excecoes.find(',');
    auto item = aparar(excecoes.substr(0, virgula));
    if (item.starts_with('[') && item.ends_with(']')) item = item.substr(1, item.size() - 2);
    if (casa(host, item)) return true;
    if (virgula == std::string_view::npos) break;
    excecoes.remove_prefix(virgula + 1);
  }
  return false;
}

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
