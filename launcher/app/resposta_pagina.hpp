// The page server's answer to one request, decided without any HTTP library: what the libsoup
// backend (servidor_pagina.cpp) sends, and what its fuzzer checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arquivos_ui.hpp"

namespace brasaforte {

// The parts of a request that decide the answer. An absent header is std::nullopt; repeated headers
// arrive joined (as libsoup's get_list gives them), so two Host lines never pass as one.
struct pedidoPagina {
  std::string_view metodo;
  std::string_view caminho;                 // the decoded path of the request URI, no query
  std::optional<std::string_view> host;
  std::optional<std::string_view> faixa;    // the Range header
};

struct respostaPagina {
  unsigned status = 0;
  const char* tipo = nullptr;     // Content-Type when a body goes out (a static text of the tree)
  std::string_view corpo;         // a view into one file of the tree; empty without a body
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // Location, Allow, Accept-Ranges, Content-Range
};

// The rules of servidorPagina (servidor_pagina.hpp). `hostAceito` is "127.0.0.1:<porta>". For HEAD
// the same answer is made; the backend leaves the body out.
respostaPagina responderPedido(const pedidoPagina& pedido, const arvoreUi& arvore, std::string_view hostAceito);

}  // namespace brasaforte
