// The page bridge's messages and page script, for every engine: the allowed origin, the call and reply
// messages, and the one page-world script, which each engine's transport completes with its own lines.
//
// The script runs only in the top frame, and only when the document's protocol, host name and port are
// the allowed origin's (the host checks the sender's origin again on each message, ponte_pagina.hpp).
// It defines each bound name as a function that posts the call as JSON text and returns a promise,
// settled from the reply message. Each document's script draws a random token of its own and puts it in
// every call; the host hands it back in the reply, and the script takes only replies that carry it. A
// reload keeps the URL and starts the call numbers again, so without the token a reply to the previous
// document's call could settle the new document's call of the same number. WebKitGTK: the host's real message channel lives in a named script
// world, which page scripts cannot reach, and a script of that world relays the texts in DOM events
// (objects do not cross worlds). WebView2: the lines post through chrome.webview. Internal to the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "janela.hpp"
#include "resultado.hpp"

namespace brasaforte {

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

// The check that opens every bridge script: top frame, exact protocol, host name and port; it leaves
// the script's function otherwise.
std::string guardaOrigem(const origem& o);

// The page-world script that defines `window.<nome>` for each name. `canal` is the transport's lines:
// they run after the origin check and must define `function enviar(texto)`, which posts a call's JSON
// text, and hand each reply's text (mensagemResposta) to `receber(texto)`; they may `return` to leave
// the names undefined when the transport is missing.
std::string scriptPonte(const origem& o, const std::vector<std::string>& nomes, std::string_view canal);

// A call as the page's stub sends it:
//   {"id": n, "documento": "<token>", "nome": "arInit", "args": "<JSON array text>"}
// The token is 32 lower-case hexadecimal digits; a call without one is read as naming none ("").
struct chamadaPagina {
  std::uint64_t id = 0;
  std::string documento;
  std::string nome;
  std::string args;
};
resultado<chamadaPagina> lerChamada(std::string_view mensagem);

// True for a document token as the page script draws it: 32 lower-case hexadecimal digits.
bool tokenValido(std::string_view documento);

// The reply to call `id` of the document `documento` as the page script reads it:
// {"id":n,"documento":"<token>","ok":true,"valor":"<JSON text>"} (null for nothing) or
// {"id":n,"documento":"<token>","ok":false,"erro":"<text>"}; no "documento" for a call that named none.
// The value travels as the operation's own JSON text, which the stub decodes, so the page receives
// exactly what the operation wrote.
std::string mensagemResposta(std::uint64_t id, std::string_view documento, const resposta& r);

}  // namespace brasaforte
