// The page bridge's platform-free half: the allowed origin, the call and reply messages, and the page
// scripts of each engine.
//
// WebKitGTK: the host's real message channel lives in a named script world, which page scripts cannot
// reach; the world's script relays calls from the page world's stubs, carried as JSON text in DOM events
// (objects do not cross worlds). WebView2: one document-created script posts each call as JSON text
// through chrome.webview and settles its promise from the host's reply message. Every script runs only in
// the top frame, and only when the document's protocol, host name and port are the allowed origin's; the
// host checks the sender's origin again on each message. Internal to the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "janela.hpp"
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

std::string scriptMundo(const origem& o);                                      // WebKit: named world
std::string scriptPagina(const origem& o, const std::vector<std::string>& nomes);  // WebKit: page world
std::string scriptMensagens(const origem& o, const std::vector<std::string>& nomes);  // WebView2

// A call as the page's stub sends it: {"id": n, "nome": "arInit", "args": "<JSON array text>"}.
struct chamadaPagina {
  std::uint64_t id = 0;
  std::string nome;
  std::string args;
};
resultado<chamadaPagina> lerChamada(std::string_view mensagem);

// The reply to call `id` as the WebView2 stub reads it: {"id":n,"ok":true,"valor":"<JSON text>"} (null
// for nothing) or {"id":n,"ok":false,"erro":"<text>"}. The value travels as the operation's own JSON
// text, which the stub decodes, so the page receives exactly what the operation wrote.
std::string mensagemResposta(std::uint64_t id, const resposta& r);

}  // namespace brasaforte
