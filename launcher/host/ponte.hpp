// The page bridge's platform-free half: the allowed origin, and the two document-start scripts.
//
// The host's real message channel lives in a named script world, which page scripts cannot reach; the
// world's script relays calls from the page world's stubs, carried as JSON text in DOM events (objects
// do not cross worlds). Both scripts run only in the top frame, and only when the document's protocol,
// host name and port are the allowed origin's; the host checks the view's origin again on each message.
// Internal to the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "resultado.hpp"

namespace brasaforte {

inline constexpr const char* mundoPonte = "brasaforte";  // script world and message channel name

struct origem {
  std::string esquema;  // "http"
  std::string host;     // "127.0.0.1"
  std::string porta;    // "41234", or "" when the URL names none
  bool operator==(const origem&) const = default;
};

// The origin of an absolute URL ("http://127.0.0.1:41234/x" → http, 127.0.0.1, 41234). An error for
// anything that is not scheme://host[:port][/...] (user information included).
resultado<origem> origemDe(std::string_view url);

// The user-script allow-list pattern for an origin: patterns hold no port, so "http://127.0.0.1/*".
std::string padraoOrigem(const origem& o);

// True for a name that can be a global function: an ASCII identifier.
bool nomeValido(std::string_view nome);

std::string scriptMundo(const origem& o);                                      // named world
std::string scriptPagina(const origem& o, const std::vector<std::string>& nomes);  // page world

}  // namespace brasaforte
