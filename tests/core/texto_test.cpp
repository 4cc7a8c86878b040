// UTF-8 helpers: decoding of valid and invalid sequences, sanitising, trimming, lower-casing.
#include "texto.hpp"

#include <gtest/gtest.h>

namespace brasaforte {
namespace {

TEST(Texto, SanitisingReplacesEachInvalidByte) {
  const struct {
    const char* nome;
    std::string entrada;
    std::string saida;
  } casos[] = {
      {"ascii", "abc", "abc"},
      {"vazio", "", ""},
      {"acentos e emoji", "ação \xF0\x9F\x94\xA5", "ação \xF0\x9F\x94\xA5"},
      {"U+FFFD verdadeiro", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"continuação solta", "a\x80z", "a\xEF\xBF\xBDz"},
      {"C0 C1 nunca válidos", "\xC0\xAF\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"sobrelongo de 3 bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"sobrelongo de 4 bytes", "\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate em UTF-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"acima de U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"F5 e FF", "\xF5\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"sequência cortada no fim", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"sequência cortada por ASCII", "\xE2\x82" "A", "\xEF\xBF\xBD\xEF\xBF\xBD" "A"},
      {"limites válidos", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(sanearUtf8(c.entrada), c.saida);
    EXPECT_EQ(utf8Valido(c.entrada), c.entrada == c.saida);
  }
}

TEST(Texto, DecodesCodePoints) {
  EXPECT_EQ(primeiroCaractere("\xC3\xA7").codigo, U'ç');
  EXPECT_EQ(primeiroCaractere("\xC3\xA7").tamanho, 2u);
  EXPECT_EQ(primeiroCaractere("\xF0\x9F\x94\xA5z").codigo, U'\U0001F525');
  EXPECT_EQ(primeiroCaractere("\xF0\x9F\x94\xA5z").tamanho, 4u);
  const caractere ruim = primeiroCaractere("\xE2\x82");
  EXPECT_FALSE(ruim.valido);
  EXPECT_EQ(ruim.tamanho, 1u);
  EXPECT_EQ(primeiroCaractere("").tamanho, 0u);
}

TEST(Texto, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    const char* nome;
    std::string entrada;
    std::string saida;
  } casos[] = {
      {"espaços e tabs", " \t x y \t ", "x y"},
      {"quebras", "\r\n\v\fx\n\r", "x"},
      {"NEL e NBSP", "\xC2\x85\xC2\xA0x\xC2\xA0\xC2\x85", "x"},
      {"ogham", "\xE1\x9A\x80x\xE1\x9A\x80", "x"},
      {"U+2000 e U+200A", "\xE2\x80\x80x\xE2\x80\x8A", "x"},
      {"separadores de linha e parágrafo", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
      {"U+202F U+205F U+3000", "\xE2\x80\xAF\xE2\x81\x9Fx\xE3\x80\x80", "x"},
      {"só espaço", " \xE3\x80\x80 ", ""},
      {"BOM não é espaço", "\xEF\xBB\xBFx ", "\xEF\xBB\xBFx"},
      {"U+200B não é espaço", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"U+180E não é espaço", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},
      {"byte inválido para o corte", " \x80 x \xA0 ", "\x80 x \xA0"},
      {"meio de caractere no fim", "x\xC2", "x\xC2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(aparar(c.entrada), c.saida);
  }
}

TEST(Texto, LowerCasesAsciiLettersOnly) {
  EXPECT_EQ(minusculasAscii("DisCORD.GG/ÁÇ[@Z]"), "discord.gg/ÁÇ[@z]");
}

TEST(Texto, ShortensByCharactersWithoutSplittingOne) {
  struct {
    const char* texto;
    std::size_t max;
    const char* esperado;
  } casos[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc…"},
      {"ação é", 3, "açã…"},           // two-byte characters count as one
      {"🔥🔥🔥", 2, "🔥🔥…"},          // four-byte ones too
      {"ab\xc3", 2, "ab…"},            // a cut-off sequence at the end is one character
      {"xyz", 0, "…"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(encurtar(c.texto, c.max), c.esperado);
  }
}

}  // namespace
}  // namespace brasaforte
