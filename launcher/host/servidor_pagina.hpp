// The loopback HTTP server that hands the launcher page to its web view: plain HTTP/1.1 on
// 127.0.0.1, a port chosen by the system, the embedded file tree only, on a thread of its own.
#pragma once

#include <memory>
#include <string>

#include "arvore_pagina.hpp"
#include "resposta_pagina.hpp"
#include "resultado.hpp"

namespace brasaforte {

// What goes out:
//   "/"                  index.html of the tree
//   "/<nome>"            that file of the tree, with its type and length, no caching headers;
//                        HEAD answered; one byte range answered 206 (416 when it starts past the
//                        end); several ranges or a malformed Range get the whole file
//   ".../index.html"     any path ending so: 301 to "./" (the page lives at the root, so its relative
//                        links resolve there)
//   anything else        404; a method other than GET and HEAD gets 405
//   Host not exactly "127.0.0.1:<porta>" (another name, or none): 403, whatever the path, so a page
//   of another site that rebinds its name to 127.0.0.1 cannot read the files.
//   a request announcing a body: 413
// 403, 405 and 413 are sent as soon as the request line and headers are in, and the connection is
// closed without reading further. One request per connection: every answer says "Connection: close".
// At most `limites.conexoes` connections are held at once (one more is closed unserved), and each is
// closed `limites.prazo` after it was accepted, whatever it is doing (resposta_pagina.hpp).
class servidorPagina {
 public:
  // `arvore` must outlive the server; the launcher passes the embedded tree (arquivosUi()).
  explicit servidorPagina(const arvoreUi& arvore, limitesPagina limites = {});
  ~servidorPagina();  // parar()
  servidorPagina(const servidorPagina&) = delete;
  servidorPagina& operator=(const servidorPagina&) = delete;

  // Opens the listener and starts serving on the server's thread. Returns the listener's address,
  // "127.0.0.1:<porta>", or why it could not listen. Once per server.
  resultado<std::string> iniciar();

  // Closes the listener and every connection and ends the thread. The launcher never calls it (the
  // server lives as long as the process); tests and the destructor do.
  void parar();

  struct estado;

 private:
  std::unique_ptr<estado> e_;
};

}  // namespace brasaforte
