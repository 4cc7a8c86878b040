// Whether a file holds exactly the bytes it should, as a gtest assertion that, when it fails, names both
// sizes and SHA-256 digests instead of the bytes. For executables: gtest's own diff of two binaries of
// megabytes, line against line, needs memory that grows with the product of their line counts (tens of
// gigabytes). Header-only; its users link the core (sha256.hpp). Reads only the named file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "apoio/arquivos.hpp"
#include "sha256.hpp"

namespace brasaforte::teste {

inline std::string resumoDe(std::string_view bytes) {
  auto h = sha256::iniciar();
  if (!h || !h->acrescentar(bytes)) return "(sha256 indisponível)";
  auto r = h->concluir();
  return r ? *r : "(sha256 indisponível)";
}

inline ::testing::AssertionResult mesmoConteudo(const std::filesystem::path& arquivo, std::string_view esperado) {
  const auto lido = lerArquivo(arquivo);
  if (lido == esperado) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << arquivo << " tem " << lido.size() << " bytes, sha256 " << resumoDe(lido)
                                       << "; esperados " << esperado.size() << " bytes, sha256 " << resumoDe(esperado);
}

}  // namespace brasaforte::teste
