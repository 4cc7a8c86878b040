// UTF-8 ⇄ UTF-16 for the Windows backends: the launcher keeps its texts in UTF-8, the wide Win32
// APIs take UTF-16. Invalid input becomes U+FFFD rather than failing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brasaforte {

std::wstring largo(std::string_view utf8);
std::string estreito(std::wstring_view utf16);

// A path from UTF-8 text, and a path's text in UTF-8 (never the ANSI code page, which loses "João").
std::filesystem::path caminhoUtf8(std::string_view utf8);
std::string utf8DoCaminho(const std::filesystem::path& p);

// The system's text for a Win32 error code, on one line, or "erro do sistema N" when it has none.
std::string textoErroSistema(unsigned long codigo);

}  // namespace brasaforte
