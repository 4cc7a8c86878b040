// Reads the standard proxy variables. Touches only the environment, once.
#include "proxy_ambiente.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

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

std::string_view aparado(std::string_view s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The scheme written out ("host:3128" is an http proxy to both clients) and in lower case, and SOCKS5
// always resolving through the proxy: libcurl reads "socks5://" as "resolve here", GLib knows only
// "socks5" and always resolves there, and names must not leak to the local resolver from either.
std::string normalizado(std::string_view proxy) {
  proxy = aparado(proxy);
  if (proxy.empty()) return {};
  const auto sep = proxy.find("://");
  if (sep == std::string_view::npos) return "http://" + std::string(proxy);
  std::string esquema(proxy.substr(0, sep));
  for (auto& c : esquema) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (esquema == "socks5") esquema = "socks5h";
  return esquema + std::string(proxy.substr(sep));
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
  const std::string lista = variavel("NO_PROXY", "no_proxy");
  // The entries, trimmed, without the empty ones. "*" is read here, once, for both clients: libcurl
  // honours it only as the whole list and GLib not at all (it would proxy everything).
  std::string excecoes;
  bool todos = false;
  for (std::size_t inicio = 0; inicio <= lista.size();) {
    auto fim = lista.find(',', inicio);
    if (fim == std::string::npos) fim = lista.size();
    const auto item = aparado(std::string_view(lista).substr(inicio, fim - inicio));
    if (item == "*") todos = true;
    else if (!item.empty()) excecoes.append(item).append(",");
    inicio = fim + 1;
  }
  if (!todos) {
    p.https = normalizado(variavel("HTTPS_PROXY", "https_proxy"));
    p.http = normalizado(variavel("HTTP_PROXY", "http_proxy"));
  }
  // Loopback never goes through a proxy, whatever the list says.
  p.excecoes = excecoes + "localhost,127.0.0.0/8,::1";
  return p;
}

const proxiesAmbiente& proxyAmbiente() {
  static const proxiesAmbiente p = lerProxyAmbiente();
  return p;
}

}  // namespace brasaforte
