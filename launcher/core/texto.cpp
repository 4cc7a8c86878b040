// UTF-8 decoding, validation, sanitising, white-space trimming and ASCII lower-casing.
#include "texto.hpp"

namespace brasaforte {

namespace {

// Walks UTF-8 text one character at a time: primeiroCaractere decodes the front of a view, and the
// validating, sanitising, trimming and shortening loops move on by the size it reports. That size
// is 0 only for empty text, so each loop tests for remaining bytes first and is sure to advance.
constexpr caractere invalido{0xFFFD, 1, false};

bool continuacao(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

caractere primeiroCaractere(std::string_view texto) {
  if (texto.empty()) return {0, 0, false};
  const auto b0 = static_cast<unsigned char>(texto[0]);
  if (b0 < 0x80) return {b0, 1, true};
  // The lead byte fixes the length and the allowed range of the second byte; the narrower ranges
  // after E0, ED, F0 and F4 exclude overlong forms, surrogates and code points above U+10FFFF.
  std::size_t tamanho;
  unsigned char min2 = 0x80, max2 = 0xBF;
  char32_t codigo;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    tamanho = 2, codigo = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    tamanho = 3, codigo = b0 & 0x0F;
    // E0 80 AF would otherwise decode to U+002F; from A0 on, the smallest result is U+0800.
    if (b0 == 0xE0) min2 = 0xA0;
    if (b0 == 0xED) max2 = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    tamanho = 4, codigo = b0 & 0x07;
    if (b0 == 0xF0) min2 = 0x90;
    if (b0 == 0xF4) max2 = 0x8F;
  } else {
    return invalido;
  }
  // Must come before the reads below, which index up to tamanho - 1. Only the lead byte is
  // consumed as invalid, so the bytes after it are decoded afresh.
  if (texto.size() < tamanho) return invalido;
  const auto b1 = static_cast<unsigned char>(texto[1]);
  if (b1 < min2 || b1 > max2) return invalido;
  // C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
  codigo = (codigo << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < tamanho; ++i) {
    const auto b = static_cast<unsigned char>(texto[i]);
    if (!continuacao(b)) return invalido;
    codigo = (codigo << 6) | (b & 0x3F);
  }
  return {codigo, tamanho, true};
}

bool utf8Valido(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size()) {
    if (static_cast<unsigned char>(texto[i]) < 0x80) {
      ++i;
      continue;
    }
    const caractere c = primeiroCaractere(texto.substr(i));
    if (!c.valido) return false;
    i += c.tamanho;
  }
  return true;
}

std::string sanearUtf8(std::string_view texto) {
  std::string saida;
  // A first guess only: each invalid byte grows to three.
  saida.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    const caractere c = primeiroCaractere(texto.substr(i));
    if (c.valido) {
      saida.append(texto.substr(i, c.tamanho));
    } else {
      saida.append("\xEF\xBF\xBD");
    }
    i += c.tamanho;
  }
  return saida;
}

bool espacoUnicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view aparar(std::string_view texto) {
  while (!texto.empty()) {
    const caractere c = primeiroCaractere(texto);
    if (!c.valido || !espacoUnicode(c.codigo)) break;
    texto.remove_prefix(c.tamanho);
  }
  // From the end: every white-space character is 1 to 3 bytes long, so try the last 1, 2 and 3 bytes
  // as one whole character.
  while (!texto.empty()) {
    std::size_t tirar = 0;
    for (std::size_t n = 1; n <= 3 && n <= texto.size(); ++n) {
      const caractere c = primeiroCaractere(texto.substr(texto.size() - n));
      // The size must match too: in a space followed by a stray 80, n = 2 decodes the space with
      // size 1, and trimming would drop the invalid byte. For a final C2 A0, n = 1 fails and n = 2
      // gives U+00A0.
      if (c.valido && c.tamanho == n) {
        if (espacoUnicode(c.codigo)) tirar = n;
        break;
      }
    }
    if (tirar == 0) break;
    texto.remove_suffix(tirar);
  }
  return texto;
}

std::string minusculasAscii(std::string_view texto) {
  std::string saida(texto);
  for (char& c : saida) {
    // Bytes of multi-byte characters lie outside A–Z, so they pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return saida;
}

std::string encurtar(std::string_view texto, std::size_t maxCaracteres) {
  std::size_t bytes = 0;
  for (std::size_t n = 0; n < maxCaracteres && bytes < texto.size(); ++n)
    bytes += primeiroCaractere(texto.substr(bytes)).tamanho;
  // "ação" with a limit of 2 stops at byte 3 of 6 and gives "aç…"; the ellipsis comes on top of
  // the limit.
  if (bytes >= texto.size()) return std::string(texto);
  return std::string(texto.substr(0, bytes)) + "…";
}

std::string textoDoCaminho(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  // Copies char8_t units to char one by one, keeping the bytes.
  return std::string(u.begin(), u.end());
}

}  // namespace brasaforte
