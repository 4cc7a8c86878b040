// The files compiled into the executable: the launcher page's file tree and the window icon.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "arvore_pagina.hpp"

namespace brasaforte {

// The page files (the folder "ui" of the bundle). Built on first use, thread-safe, never freed.
const arvoreUi& arquivosUi();

// The launcher page's background colour, 0xRRGGBB: `--bg` in ui/index.html. Both windows are painted in
// it before their page paints, so that neither flashes white (a test holds the page to it).
inline constexpr std::uint32_t corFundoPagina = 0x0c0a09;

// The window icon's PNG bytes; empty when the build has no icon.
std::string_view iconeJanela();

// One file as compiled in: its name in the bundle ("ui/index.html", "icone.png") and its bytes.
struct arquivoEmbutido {
  const char* nome;
  std::string_view dados;
};

// Every file compiled in; the table is generated at build time (cmake/embutir.cmake).
std::span<const arquivoEmbutido> embutidos();

// The Content-Type for a file name, by its extension ("application/octet-stream" when unknown).
const char* tipoPorNome(std::string_view nome);

}  // namespace brasaforte
