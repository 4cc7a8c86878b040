// The launcher page as a build embeds it: the source page with the build's official host in its one
// DOMINIO line (cmake/pagina.cmake). For tests that compare served or embedded bytes with the source.
#pragma once

#include <string>

#include "constantes.hpp"

namespace brasaforte::teste {

inline std::string paginaDaBuild(std::string fonte) {
  const std::string linha = "var DOMINIO = \"brasaforte.com.br\";";
  if (const auto i = fonte.find(linha); i != std::string::npos)
    fonte.replace(i, linha.size(), "var DOMINIO = \"" + std::string(dominioOficial) + "\";");
  return fonte;
}

}  // namespace brasaforte::teste
