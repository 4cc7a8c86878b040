// Browser arguments from the environment's proxies (proxy_navegador.hpp).
#include "proxy_navegador.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace brasaforte {

namespace {

// Allow-list check: ASCII letters, digits, ".", "-", "_" and the caller's `extras`. Quotes, spaces
// and ";" are in no caller's `extras`, so a value that passes cannot close the quoted argument or
// add an entry to a list. Empty text fails, which also drops blank items.
bool seguro(std::string_view t, std::string_view extras) {
  if (t.empty()) return false;
  for (char c : t) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '.' && c != '-' && c != '_' && extras.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string_view aparar(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// "host:port", "http://host:port/", "[::1]:8080": kept with its scheme, if any, less a closing "/".
// The browser takes no credentials in its proxy argument (it asks for them itself): a user:password@
// part is left out.
std::string proxy(std::string_view valor) {
  valor = aparar(valor);
  // Only one closing "/" goes. One that remains, as in "host:80/x", fails the check below and the
  // whole proxy is dropped.
  if (valor.ends_with('/')) valor.remove_suffix(1);
  std::string esquema;
  if (const auto s = valor.find("://"); s != std::string_view::npos) {
    esquema = std::string(valor.substr(0, s + 3));
    valor.remove_prefix(s + 3);
  }
  // The last "@" counts, so a password that holds one is cut whole: "u:p@q@host:80" becomes
  // "host:80".
  if (const auto arroba = valor.rfind('@'); arroba != std::string_view::npos) valor.remove_prefix(arroba + 1);
  if (!seguro(valor, ":[]") || (!esquema.empty() && !seguro(esquema, ":/"))) return {};
  return esquema + std::string(valor);
}

std::vector<std::string> excecoes(std::string_view lista) {
  std::vector<std::string> itens;
  while (true) {
    const auto virgula = lista.find(',');
    auto item = aparar(lista.substr(0, virgula));
    // Brackets come off first so that "[::1]" and "::1" give the same item, which is bracketed
    // again below.
    if (item.starts_with('[') && item.ends_with(']')) item = item.substr(1, item.size() - 2);
    if (item.find(':') != std::string_view::npos) {  // IPv6
      if (seguro(item, ":/")) itens.push_back("[" + std::string(item) + "]");
    } else if (item.find('/') != std::string_view::npos) {  // an IPv4 range
      if (seguro(item, "/")) itens.emplace_back(item);
    } else {
      // ".a.b" and "a.b" both end as "a.b" and "*.a.b".
      if (item.starts_with('.')) item.remove_prefix(1);
      if (seguro(item, "*")) {
        itens.emplace_back(item);
        // An IPv4 address has no sub-domains; "*.a.b" names them already.
        if (item.find_first_not_of("0123456789.") != std::string_view::npos && !item.starts_with("*."))
          itens.push_back("*." + std::string(item));
      }
    }
    // Tested after the item is handled, because the last one has no comma behind it.
    if (virgula == std::string_view::npos) break;
    lista.remove_prefix(virgula + 1);
  }
  return itens;
}

}  // namespace

std::string argumentosProxy(const proxiesAmbiente& p) {
  if (aparar(p.excecoes) == "*") return {};
  std::string servidores;
  for (const auto& [esquema, valor] : {std::pair{"https", proxy(p.https)}, std::pair{"http", proxy(p.http)}}) {
    if (valor.empty()) continue;
    if (!servidores.empty()) servidores += ';';
    servidores += std::string(esquema) + "=" + valor;
  }
  if (servidores.empty()) return {};
  // Loopback, whatever the list held.
  std::vector<std::string> vistos;
  std::string lista;
  // With an empty exceptions list the text starts with a comma; the blank item it makes is
  // dropped. "localhost" also yields "*.localhost".
  for (const auto& item : excecoes(p.excecoes + ",localhost,127.0.0.0/8,::1")) {
    // Drops repeats, such as a "localhost" the environment already listed, and keeps first-seen
    // order.
    if (std::find(vistos.begin(), vistos.end(), item) != vistos.end()) continue;
    vistos.push_back(item);
    lista += (lista.empty() ? "" : ";") + item;
  }
  return "--proxy-server=\"" + servidores + "\" --proxy-bypass-list=\"" + lista + "\"";
}

}  // namespace brasaforte
