// UTF-8 helpers shared by the settings reader, the link checks and the JSON reader and writer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace brasaforte {

// One step of UTF-8 decoding at the start of a text.
struct caractere {
  char32_t codigo;      // the code point; U+FFFD when `valido` is false
  std::size_t tamanho;  // bytes taken: 1 to 4; 1 for an invalid byte, 0 only for an empty text
  bool valido;
};

// Decodes the first character of `texto`. Overlong forms, surrogates encoded in UTF-8, code points
// above U+10FFFF, stray continuation bytes and cut-off sequences each make one invalid byte, so that
// every invalid byte becomes its own U+FFFD.
caractere primeiroCaractere(std::string_view texto);

bool utf8Valido(std::string_view texto);

// `texto` with each invalid byte replaced by U+FFFD (EF BF BD).
std::string sanearUtf8(std::string_view texto);

// Unicode White_Space: U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000. The byte-order mark U+FEFF is not white space.
bool espacoUnicode(char32_t c);

// `texto` without leading and trailing Unicode white space. An invalid byte stops the trimming.
std::string_view aparar(std::string_view texto);

// `texto` cut after `maxCaracteres` characters (code points), with "…" appended when something was cut.
// A character is never split.
std::string encurtar(std::string_view texto, std::size_t maxCaracteres);

// `texto` with A–Z lower-cased; every other byte unchanged.
std::string minusculasAscii(std::string_view texto);

// A path as UTF-8 text, for messages: on Windows never through the ANSI code page, which cannot hold
// every name ("C:\Users\João" in a Cyrillic code page).
std::string textoDoCaminho(const std::filesystem::path& p);

}  // namespace brasaforte
