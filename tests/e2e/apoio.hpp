// Small helpers of the end-to-end tests: temporary folders, whole-file reads and writes, SHA-256 of a
// file, comparing a file with what it should hold, and waiting for a condition with a hang guard.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "apoio/arquivos.hpp"
#include "apoio/mesmo_conteudo.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte::e2e {

// How long any wait may take before the test calls it a hang: generous for a loaded machine, never a
// speed requirement.
inline constexpr auto esperaMaxima = std::chrono::seconds(60);

// From apoio/: a fresh temporary folder removed with everything in it, the whole-file read ("" when
// unreadable), and comparing a file with what it should hold (sizes and digests when it does not).
using teste::lerArquivo;
using teste::mesmoConteudo;
using teste::pastaTemporaria;

void escrever(const std::filesystem::path& arquivo, std::string_view conteudo);  // creates parent folders
std::string sha256Hex(std::string_view dados);                                  // 64 lower-case hex digits


// Polls `condicao` every 50 ms until it holds (true) or `espera` has passed (false).
bool esperarAte(const std::function<bool()>& condicao,
                std::chrono::milliseconds espera = esperaMaxima);

}  // namespace brasaforte::e2e
