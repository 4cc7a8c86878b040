// The page server's answer to one request, decided without any HTTP library, and the limits every
// backend of the server keeps: what the libsoup backend (servidor_pagina_linux.cpp) sends, what the
// Winsock one (servidor_pagina_win32.cpp) reads and writes, and what the fuzzer checks. Pure functions
// over text; touches nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arvore_pagina.hpp"

namespace brasaforte {

// Limits of the page server. Its only client is the launcher's own web view, which opens a handful of
// connections, sends a few small GETs and never a body; anything beyond these is someone else.
// One request per connection: every answer says "Connection: close" and the connection ends with it,
// so no connection ever idles between requests.
inline constexpr std::size_t limiteConexoes = 32;  // connections held at once; one more is closed unserved
inline constexpr auto prazoConexao = std::chrono::seconds(10);  // a connection's whole life: its request's head in, its answer out
inline constexpr std::size_t limiteCabecalho = 64 * 1024;  // bytes of request line and headers (libsoup's own is the same)

// The limits one server applies: the constants above, or tighter ones in tests.
struct limitesPagina {
  std::size_t conexoes = limiteConexoes;
  std::chrono::milliseconds prazo = prazoConexao;
};

// The parts of a request that decide the answer. An absent header is std::nullopt; repeated headers
// arrive joined (as libsoup's get_list gives them), so two Host lines never pass as one.
struct pedidoPagina {
  std::string_view metodo;
  std::string_view caminho;                 // the decoded path of the request URI, no query
  std::optional<std::string_view> host;
  std::optional<std::string_view> faixa;    // the Range header
  std::optional<std::string_view> comprimento;    // Content-Length
  std::optional<std::string_view> transferencia;  // Transfer-Encoding
};

// A request head read off the wire by lerPedido: the parts that decide the answer, owned.
struct pedidoLido {
  std::string metodo;
  std::string caminho;  // percent-decoded, no query or fragment
  std::optional<std::string> host, faixa, comprimento, transferencia;
  // A view for responderPedido; valid while this object lives and is not changed.
  pedidoPagina vista() const;
};

// Reads a request head: the request line and the header lines, each ended by CRLF, without the blank
// line that ends the head ("GET / HTTP/1.1\r\nHost: a"). Header names are matched ignoring case and
// repeated ones are joined with ", ", as libsoup does. nullopt (answered 400) for a malformed head: a
// request line that is not "<method> <target> HTTP/1.<digit>", a header line without a name and ":",
// a folded line, a control character or a lone CR or LF anywhere, a bad percent escape in the path, or
// one that decodes to NUL (libsoup refuses those too).
std::optional<pedidoLido> lerPedido(std::string_view cabeca);

struct respostaPagina {
  unsigned status = 0;
  const char* tipo = nullptr;     // Content-Type when a body goes out (a static text of the tree)
  std::string_view corpo;         // a view into one file of the tree; empty without a body
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // Location, Allow, Accept-Ranges, Content-Range
  // Refused on its request line and headers alone (Host, method, a body): the backend sends this
  // answer as soon as they are in and closes the connection without reading anything more, so a body
  // is never read.
  bool imediata = false;
};

// The rules of servidorPagina (servidor_pagina.hpp). `hostAceito` is "127.0.0.1:<porta>". For HEAD
// the same answer is made; the backend leaves the body out. In order: a foreign or missing Host gets
// 403, a method other than GET and HEAD 405, a request that announces a body (any Transfer-Encoding,
// or a Content-Length other than 0) 413; each of these `imediata`.
respostaPagina responderPedido(const pedidoPagina& pedido, const arvoreUi& arvore, std::string_view hostAceito);

// The answer's status line and headers as HTTP/1.1 sends them, through the blank line: the answer's
// own headers, Content-Type when it has one, Content-Length of its body, and "Connection: close".
std::string cabecalhoResposta(const respostaPagina& r);

// The reason phrase of a status the server answers with ("Not Found").
const char* fraseStatus(unsigned status);

}  // namespace brasaforte
