// The bridge's JSON writer: exact output for strings, maps, news and argument lists, and round trips
// through nlohmann/json.
#include "json_escrita.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "texto.hpp"

namespace brasaforte {
namespace {

// Compares the text produced by the JSON writer with exact expected output, then reads some of it
// back with a separate parser. The string table serves two tests: one checks the escapes byte for
// byte, the other checks that parsing returns the sanitised input. The later tests cover the
// containers built from such strings, where order, null and empty lists matter.
struct casoTexto {
  const char* nome;
  // A std::string, so that a case can hold a NUL byte; the control character case gives its
  // length, 7, for that reason.
  std::string entrada;
  std::string saida;
};

const casoTexto casosTexto[] = {
    {"vazio", "", R"("")"},
    {"simples", "Olá, mundo", R"("Olá, mundo")"},
    {"aspas e barra", "a\"b\\c/d", R"("a\"b\\c/d")"},
    {"formas curtas", "\n\r\t", R"("\n\r\t")"},
    {"outros controles", std::string("\0\x01\x08\x0B\x0C\x1F\x7F", 7), R"("\u0000\u0001\u0008\u000b\u000c\u001f)" "\x7F\""},
    {"HTML", "<script>&amp;</script>", R"("\u003cscript\u003e\u0026amp;\u003c/script\u003e")"},
    {"separadores", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", R"("a\u2028b\u2029c")"},
    {"vizinhos dos separadores", "\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},
    {"acentos, travessão, reticências, emoji", "ã—…\xF0\x9F\x94\xA5", "\"ã—…\xF0\x9F\x94\xA5\""},
    {"BOM e U+FFFD verbatim", "\xEF\xBB\xBF\xEF\xBF\xBD", "\"\xEF\xBB\xBF\xEF\xBF\xBD\""},
    {"byte solto", "a\xFFz", R"("a\ufffdz")"},
    {"continuação solta", "\x80", R"("\ufffd")"},
    {"sobrelongo", "\xC0\xBC", R"("\ufffd\ufffd")"},
    {"sobrelongo de 3", "\xE0\x80\xBC", R"("\ufffd\ufffd\ufffd")"},
    {"surrogate em UTF-8", "\xED\xB0\x80", R"("\ufffd\ufffd\ufffd")"},
    {"acima de U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
    {"cortado no fim", "x\xF0\x9F\x94", R"("x\ufffd\ufffd\ufffd")"},
    {"cortado por aspas", "\xE2\x80\"", R"("\ufffd\ufffd\"")"},
};

TEST(JsonTexto, EscapesExactly) {
  for (const auto& c : casosTexto) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(jsonTexto(c.entrada), c.saida);
  }
}

TEST(JsonTexto, RoundTripsThroughAJsonParser) {
  for (const auto& c : casosTexto) {
    SCOPED_TRACE(c.nome);
    // Without exceptions a parse error gives a discarded value, which is not a string, so the
    // assertion below reports it under the case name.
    const auto lido = nlohmann::json::parse(jsonTexto(c.entrada), nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(lido.is_string());
    // The comparison is with the sanitised input because invalid bytes cannot come back: a, FF, z
    // returns as a, U+FFFD, z.
    EXPECT_EQ(lido.get<std::string>(), sanearUtf8(c.entrada));
  }
}

TEST(JsonTexto, NeverLeavesCharactersUnsafeInAScript) {
  std::string todos;
  for (int b = 0; b < 256; ++b) todos.push_back(static_cast<char>(b));
  // Bytes in ascending order never form a valid multibyte sequence, as a lead byte is followed by
  // a larger one, so U+2028 and U+2029 must be added by hand.
  todos += "\xE2\x80\xA8\xE2\x80\xA9";
  const std::string saida = jsonTexto(todos);
  EXPECT_EQ(saida.find_first_of("<>&\n\r"), std::string::npos);
  EXPECT_EQ(saida.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(saida.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_TRUE(utf8Valido(saida));
  EXPECT_EQ(nlohmann::json::parse(saida).get<std::string>(), sanearUtf8(todos));
}

TEST(JsonMapa, WritesKeysSortedAndCompact) {
  const std::map<std::string, std::string> mapa = {
      {"wiki", "https://x/wiki/"}, {"versao", "1.0.1"}, {"site", "https://x/"}, {"discord", "https://discord.gg/<a>"}};
  // The std::map supplies the order, so "wiki" comes last although it was inserted first.
  EXPECT_EQ(jsonMapa(mapa),
            R"({"discord":"https://discord.gg/\u003ca\u003e","site":"https://x/","versao":"1.0.1","wiki":"https://x/wiki/"})");
  EXPECT_EQ(jsonMapa({}), "{}");
  EXPECT_EQ(jsonMapa({{"a\"b", "\n"}}), R"({"a\"b":"\n"})");
}

TEST(JsonNoticias, WritesRecordsInFieldOrderAndListsAsNullOrArrays) {
  EXPECT_EQ(jsonNoticias(std::nullopt), "null");
  EXPECT_EQ(jsonNoticias(std::vector<noticia>{}), "[]");
  // The three items cover the states of tags: filled, absent (null) and present but empty ([]).
  const listaNoticias lista = std::vector<noticia>{
      {"2024-05-01", "Título & <b>", "Resumo\n", std::vector<std::string>{"evento", "pvp"}},
      {"", "", "", std::nullopt},
      {"d", "t", "r", std::vector<std::string>{}},
  };
  EXPECT_EQ(jsonNoticias(lista),
            R"([{"data":"2024-05-01","titulo":"Título \u0026 \u003cb\u003e","resumo":"Resumo\n","tags":["evento","pvp"]},)"
            R"({"data":"","titulo":"","resumo":"","tags":null},)"
            R"({"data":"d","titulo":"t","resumo":"r","tags":[]}])");
  EXPECT_EQ(jsonNoticia(lista->at(1)), R"({"data":"","titulo":"","resumo":"","tags":null})");
  EXPECT_EQ(jsonTextos(std::vector<std::string>{"a\xFF"}), R"(["a\ufffd"])");
}

TEST(JsonArgumentos, JoinsEncodedValues) {
  EXPECT_EQ(jsonArgumentos({}), "");
  EXPECT_EQ(jsonArgumentos({jsonTexto("baixando"), jsonTexto("1.0.2")}), R"("baixando","1.0.2")");
  // Arguments must already be JSON: they are joined as given, so null and [] stay unquoted while
  // text has to pass through jsonTexto first.
  EXPECT_EQ(jsonArgumentos({jsonTexto("a"), std::string(jsonNulo), "[]"}), R"("a",null,[])");
}

}  // namespace
}  // namespace brasaforte
