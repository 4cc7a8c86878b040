// Whole-file reads and writes for test set-ups, on both platforms. Touches only the named file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brasaforte::teste {

// Writes `conteudo` as the whole file, then sets its mode bits (POSIX; on Windows only the read-only
// attribute follows the owner's write bit).
void escreverArquivo(const std::filesystem::path& p, std::string_view conteudo, unsigned modo = 0644);

// The whole file; "" when it cannot be read.
std::string lerArquivo(const std::filesystem::path& p);

}  // namespace brasaforte::teste
