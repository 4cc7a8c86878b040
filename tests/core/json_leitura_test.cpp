// decodificarJSON: the three remote documents from JSON bytes, with their decoding rules.
#include <gtest/gtest.h>

#include <string>

#include "documentos.hpp"
#include "json_escrita.hpp"

namespace brasaforte {
namespace {

// A news case: the document, and either the error text or the list as the bridge writes it.
struct casoNoticias {
  const char* nome;
  std::string entrada;
  std::string esperado;  // jsonNoticias of the result, or the error text
};

void conferir(const casoNoticias& c) {
  SCOPED_TRACE(c.nome);
  listaNoticias lista;
  const auto r = decodificarJSON(c.entrada, lista);
  // The list is read only on success; on failure the error text takes its place in the comparison.
  EXPECT_EQ(r ? jsonNoticias(lista) : r.error(), c.esperado);
}

// What the writer gives for an item with no fields set; null items, empty objects and null fields
// must all decode to this.
const std::string vazia = R"({"data":"","titulo":"","resumo":"","tags":null})";

TEST(DecodificarNoticias, ReadsTheListAndItsItems) {
  // Keys match without regard to case, and the long s (C5 BF) counts as s, but a trailing space or
  // a missing letter makes a key unknown. Repeated keys go by position, not by exact spelling. A
  // later null leaves a text field alone but clears tags, and a null inside tags becomes an empty
  // string. Values of unknown keys are skipped whatever their type, even a number such as 1e999
  // that no double can hold.
  const casoNoticias casos[] = {
      {"lista vazia", "[]", "[]"},
      {"documento null", "null", "null"},
      {"espaço antes", " \t\r\n [] ", "[]"},
      {"item completo",
       R"([{"data":"2024-05-01","titulo":"Título","resumo":"Resumo","tags":["evento",null,"pvp"]}])",
       R"([{"data":"2024-05-01","titulo":"Título","resumo":"Resumo","tags":["evento","","pvp"]}])"},
      {"item null", "[null,{}]", "[" + vazia + "," + vazia + "]"},
      {"campos null", R"([{"data":null,"titulo":null,"resumo":null,"tags":null}])", "[" + vazia + "]"},
      {"tags vazias", R"([{"tags":[]}])", R"([{"data":"","titulo":"","resumo":"","tags":[]}])"},
      {"chaves sem caixa", R"([{"TITULO":"t","Tags":["a"],"DaTa":"d","RESUMO":"r"}])",
       R"([{"data":"d","titulo":"t","resumo":"r","tags":["a"]}])"},
      {"s longo vale s", "[{\"re\xC5\xBFumo\":\"r\",\"TAG\xC5\xBF\":[\"x\"]}]",
       R"([{"data":"","titulo":"","resumo":"r","tags":["x"]}])"},
      {"parecidas não valem", R"([{"titulo ":"a","titul":"b","titulos":"c","t\u0069tulo":"d"}])",
       R"([{"data":"","titulo":"d","resumo":"","tags":null}])"},
      {"repetida: a última vence", R"([{"titulo":"a","TITULO":"b"},{"TITULO":"b","titulo":"a"}])",
       R"([{"data":"","titulo":"b","resumo":"","tags":null},{"data":"","titulo":"a","resumo":"","tags":null}])"},
      {"null repetido não apaga texto", R"([{"titulo":"a","titulo":null}])",
       R"([{"data":"","titulo":"a","resumo":"","tags":null}])"},
      {"tags repetidas", R"([{"tags":["a","b"],"tags":["c"]},{"tags":["a"],"tags":null}])",
       R"([{"data":"","titulo":"","resumo":"","tags":["c"]},)" + vazia + "]"},
      {"chaves desconhecidas de qualquer valor",
       R"([{"x":{"titulo":5,"y":[1,{"z":null}],"tags":{}},"titulo":"t","n":1e999,"m":-1E+400,"u":1e-400,)"
       R"("big":123456789012345678901234567890,"f":false,"l":[[[]]]}])",
       R"([{"data":"","titulo":"t","resumo":"","tags":null}])"},
      {"escapes", R"([{"titulo":"a\"\\\/\b\f\n\r\t\u00e7\ud83d\udd25"}])",
       "[{\"data\":\"\",\"titulo\":\"a\\\"\\\\/\\u0008\\u000c\\n\\r\\tç\xF0\x9F\x94\xA5\",\"resumo\":\"\",\"tags\":null}]"},
      {"muitos itens", "[null,null,null,null,null,null,null,null,null,null]",
       "[" + vazia + "," + vazia + "," + vazia + "," + vazia + "," + vazia + "," + vazia + "," + vazia + "," +
           vazia + "," + vazia + "," + vazia + "]"},
  };
  for (const auto& c : casos) conferir(c);
}

TEST(DecodificarNoticias, ReadsOneValueAndIgnoresWhatFollows) {
  // Decoding ends with the first complete value, so the rest is not checked for syntax or for
  // UTF-8. Even "nullx" gives null, because the literal is complete before the x.
  const casoNoticias casos[] = {
      {"lixo depois", "[] xyz", "[]"},
      {"outro valor depois", R"([{"titulo":"a"}][{"titulo":"b"}])",
       R"([{"data":"","titulo":"a","resumo":"","tags":null}])"},
      {"fecha de mais", "[]]", "[]"},
      {"vírgula depois de null", "null,", "null"},
      {"null colado", "nullx", "null"},
      {"UTF-8 inválido depois", "[]\xFF\xFE", "[]"},
      {"JSON cortado depois", "[] [", "[]"},
  };
  for (const auto& c : casos) conferir(c);
}

TEST(DecodificarNoticias, ReplacesInvalidUtf8AndLoneSurrogates) {
  const casoNoticias casos[] = {
      {"byte inválido no texto", "[{\"titulo\":\"a\xFF" "b\",\"tags\":[\"\xC0\xAF\"]}]",
       "[{\"data\":\"\",\"titulo\":\"a\xEF\xBF\xBD" "b\",\"resumo\":\"\",\"tags\":[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]}]"},
      {"byte inválido na chave", "[{\"titul\xFF\":\"x\"}]", "[" + vazia + "]"},
      {"sequência cortada antes das aspas", "[{\"titulo\":\"\xE2\x82\"}]",
       "[{\"data\":\"\",\"titulo\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"resumo\":\"\",\"tags\":null}]"},
      {"surrogate alto sozinho", R"([{"titulo":"\ud800x"}])",
       "[{\"data\":\"\",\"titulo\":\"\xEF\xBF\xBDx\",\"resumo\":\"\",\"tags\":null}]"},
      {"surrogate baixo sozinho", R"([{"titulo":"\uDC00"}])",
       "[{\"data\":\"\",\"titulo\":\"\xEF\xBF\xBD\",\"resumo\":\"\",\"tags\":null}]"},
      {"alto e depois um par", R"([{"titulo":"\ud800\ud83d\udd25"}])",
       "[{\"data\":\"\",\"titulo\":\"\xEF\xBF\xBD\xF0\x9F\x94\xA5\",\"resumo\":\"\",\"tags\":null}]"},
      {"alto no fim do texto", R"([{"titulo":"\ud83d"}])",
       "[{\"data\":\"\",\"titulo\":\"\xEF\xBF\xBD\",\"resumo\":\"\",\"tags\":null}]"},
      {"barra escapada antes de u", R"([{"titulo":"\\ud800"}])",
       R"([{"data":"","titulo":"\\ud800","resumo":"","tags":null}])"},
      {"byte inválido fora de texto", "[\xFF]", "JSON inválido no byte 2"},
      {"byte inválido depois de outros", "[\"\xFF\", \xFF]", "JSON inválido no byte 7"},
  };
  for (const auto& c : casos) conferir(c);
}

TEST(DecodificarNoticias, FailsOnWrongTypesAtEveryLevel) {
  const std::string titulo = "tipo errado em \"titulo\"";
  const std::string tags = "tipo errado em \"tags\"";
  // A type error does not end the parse: it is held while the rest is read, and a syntax error or
  // a cut found later takes its place. In [{"titulo":1},] the number is wrong at byte 12, but the
  // reported error is the ] at byte 15. Of two type errors the first is kept. The message uses the
  // field's own spelling, so a bad "TITULO" is reported as "titulo", and a bad element inside tags
  // is reported as "tags".
  const casoNoticias casos[] = {
      {"objeto como documento", "{}", "tipo errado no documento"},
      {"texto como documento", R"("x")", "tipo errado no documento"},
      {"número como documento", "12", "tipo errado no documento"},
      {"booleano como documento", "true", "tipo errado no documento"},
      {"número como item", "[1]", "tipo errado em item da lista"},
      {"lista como item", "[[]]", "tipo errado em item da lista"},
      {"texto como item", R"([{}, "x"])", "tipo errado em item da lista"},
      {"número como título", R"([{"titulo":1}])", titulo},
      {"número grande como título", R"([{"titulo":1e400}])", titulo},
      {"objeto como título", R"([{"titulo":{"a":"b"}}])", titulo},
      {"lista como título", R"([{"TITULO":["a"]}])", titulo},
      {"booleano como data", R"([{"data":false}])", "tipo errado em \"data\""},
      {"número como resumo", R"([{"resumo":0}])", "tipo errado em \"resumo\""},
      {"texto como tags", R"([{"tags":"a"}])", tags},
      {"objeto como tags", R"([{"tags":{}}])", tags},
      {"número como tag", R"([{"tags":["a",1]}])", tags},
      {"lista como tag", R"([{"tags":[[]]}])", tags},
      {"objeto como tag", R"([{"tags":[{"titulo":"x"}]}])", tags},
      {"o primeiro erro de tipo vale", R"([{"resumo":1,"titulo":2}])", "tipo errado em \"resumo\""},
      {"erro de sintaxe depois vence", R"([{"titulo":1},])", "JSON inválido no byte 15"},
      {"corte depois vence", R"([{"titulo":1})", "JSON truncado"},
  };
  for (const auto& c : casos) conferir(c);
}

TEST(DecodificarNoticias, FailsOnEmptyCutOffAndInvalidDocuments) {
  // Input that ends too early is "truncado", even within an escape or a UTF-8 sequence, while
  // input with nothing but whitespace is "vazio". A BOM is not skipped here, unlike in
  // launcher.ini, and fails at byte 1. In 01e400 the 0 is already a whole number, so the error
  // falls on what follows and carries the position of its last digit, 12.
  const casoNoticias casos[] = {
      {"vazio", "", "JSON vazio"},
      {"só espaço", " \n\t\r ", "JSON vazio"},
      {"abre e para", "[", "JSON truncado"},
      {"texto cortado", R"([{"titulo":"abc)", "JSON truncado"},
      {"chave cortada", R"([{"titu)", "JSON truncado"},
      {"depois dos dois pontos", R"([{"titulo":)", "JSON truncado"},
      {"literal cortado", "nul", "JSON truncado"},
      {"número no fim", "[1", "JSON truncado"},
      {"escape cortado", R"(["\u00)", "JSON truncado"},
      {"UTF-8 cortado no fim", "[\"\xE2\x82", "JSON truncado"},
      {"vírgula sobrando", "[1,]", "JSON inválido no byte 4"},
      {"aspas simples", "['a']", "JSON inválido no byte 2"},
      {"comentário", "/* x */ []", "JSON inválido no byte 1"},
      {"BOM", "\xEF\xBB\xBF[]", "JSON inválido no byte 1"},
      {"posição nos bytes recebidos", "[\"\xFF\xFF\", x]", "JSON inválido no byte 8"},
      {"controle dentro do texto", "[\"a\nb\"]", "JSON inválido no byte 4"},
      {"zero à esquerda com número enorme", R"([{"x":01e400}])", "JSON inválido no byte 12"},
      {"NaN", "[NaN]", "JSON inválido no byte 2"},
  };
  for (const auto& c : casos) conferir(c);
}

TEST(DecodificarNoticias, LimitsNestingWithoutRecursion) {
  // Puts n nested arrays under an unknown key. The titulo after them shows that reading resumes at
  // the right place once the skipped value closes.
  auto aninhado = [](std::size_t n) {
    return R"([{"x":)" + std::string(n, '[') + std::string(n, ']') + R"(,"titulo":"t"}])";
  };
  const std::string item = R"([{"data":"","titulo":"t","resumo":"","tags":null}])";
  // Two levels for the list and the item, then the skipped value.
  conferir({"10000 níveis", aninhado(9998), item});
  // 9999 arrays plus the list and the item make 10001, one level past the deepest document
  // accepted.
  conferir({"10001 níveis", aninhado(9999), "JSON aninhado demais"});
  // Nothing is closed here, yet the error is the nesting one and not "JSON truncado", so the depth
  // has to be checked as levels open. It also wins over the type error of a list used as an item.
  // A reader that recursed once per level with no limit could exhaust the stack on such input.
  conferir({"um milhão de níveis abertos", std::string(1'000'000, '['), "JSON aninhado demais"});
  // The same with objects, which count toward the depth as arrays do; the nesting error also wins
  // over the wrong type of the document itself.
  conferir({"um milhão de objetos abertos", [] {
              std::string s;
              for (int i = 0; i < 1'000'000; ++i) s += "{\"a\":";
              return s;
            }(), "JSON aninhado demais"});
}

TEST(DecodificarNoticias, ReadsALargeDocument) {
  // About 4 MiB of items, one of them with a long invalid tail.
  std::string doc = "[";
  // One item takes about 1.1 kB, so the loop adds some 3800 of them; the bound of 3000 below
  // leaves room for small changes to this text. The trailing comma is valid because another item
  // always follows.
  const std::string um = R"({"data":"2024-01-01","titulo":"Notícia","resumo":")" + std::string(1000, 'r') +
                         R"(","tags":["a","b"],"extra":[1,2,3,{"k":"v"}]},)";
  while (doc.size() < 4 * 1024 * 1024 - 2 * um.size()) doc += um;
  // The document ends with m, FF, a quote, } and ], so removing five bytes at the end of the test
  // cuts inside the title, where only a truncation error is right.
  doc += "{\"titulo\":\"fim\xFF\"}]";
  listaNoticias lista;
  ASSERT_TRUE(decodificarJSON(doc, lista));
  // The list is an optional, and a null document would decode without error too, so it must hold a
  // value before it is dereferenced.
  ASSERT_TRUE(lista);
  EXPECT_GT(lista->size(), 3000u);
  EXPECT_EQ(lista->front().Resumo, std::string(1000, 'r'));
  EXPECT_EQ(lista->back().Titulo, "fim\xEF\xBF\xBD");
  // Cut off inside the last item, as the 4 MiB limit does.
  EXPECT_EQ(decodificarJSON(std::string_view(doc).substr(0, doc.size() - 5), lista).error(), "JSON truncado");
}

TEST(DecodificarJSON, KeepsTheTargetWhenDecodingFails) {
  listaNoticias lista = std::vector<noticia>{{"d", "t", "r", std::nullopt}};
  // The first item is valid and the second has the wrong type. The old title must survive, so a
  // caller does not see a half-filled list after an error.
  EXPECT_FALSE(decodificarJSON(R"([{"titulo":"novo"},1])", lista));
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->at(0).Titulo, "t");
  versaoInfo v{"1", "u", "s", {}};
  // The closing brace is missing: "2" was read in full, but the cut document must not change v.
  EXPECT_FALSE(decodificarJSON(R"({"versao":"2")", v));
  EXPECT_EQ(v.Versao, "1");
  configRemota c{"antes"};
  // A null document is a success, not a failure, so it replaces the old content with an empty
  // configuration instead of keeping "antes".
  EXPECT_TRUE(decodificarJSON("null", c));
  EXPECT_EQ(c.Discord, "");
}

TEST(DecodificarConfig, ReadsTheDiscordKey) {
  const struct {
    // The value is taken as written: spaces stay and nothing here checks that it is a link. Only
    // the top level counts, so the "discord" inside "outro" does not replace "a". Null, a missing
    // key and a null document all give an empty text, which a caller cannot tell apart.
    const char* nome;
    std::string entrada;
    std::string esperado;  // Discord, or the error text
  } casos[] = {
      {"link", R"({"discord":"https://discord.gg/x"})", "https://discord.gg/x"},
      {"espaços mantidos", R"({"discord":"  https://discord.gg/x "})", "  https://discord.gg/x "},
      {"caixa da chave", R"({"DISCORD":"a","outro":{"discord":"b"}})", "a"},
      {"null", R"({"Discord":null})", ""},
      {"documento null", "null", ""},
      {"objeto vazio", "{}", ""},
      {"repetida", R"({"discord":"a","Discord":"b"})", "b"},
      {"lista como documento", R"([{"discord":"a"}])", "tipo errado no documento"},
      {"texto como documento", R"("https://discord.gg/x")", "tipo errado no documento"},
      {"número", R"({"discord":5})", "tipo errado em \"discord\""},
      {"lista", R"({"discord":["https://discord.gg/x"]})", "tipo errado em \"discord\""},
      {"cortado", R"({"discord":"https://disc)", "JSON truncado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new object for each case, so a value from the case before cannot hide a key that was not
    // read.
    configRemota cfg;
    const auto r = decodificarJSON(c.entrada, cfg);
    EXPECT_EQ(r ? cfg.Discord : r.error(), c.esperado);
  }
}

TEST(DecodificarVersao, ReadsTheManifest) {
  // The last key wins whether its spelling is exact or only matches without case, which the two
  // url cases show in both orders. The long s (C5 BF) stands for s in "sha256" and "versao", but
  // the letter C5 BE does not. Numbers too large for a double are harmless under unknown keys; as
  // "versao", 1e400 is a type error like any other number.
  const struct {
    const char* nome;
    std::string entrada;
    std::string esperado;  // "Versao|URL|SHA256", or the error text
  } casos[] = {
      {"completo", R"({"versao":"1.0.2","url":"https://x/b","sha256":"AB12"})", "1.0.2|https://x/b|AB12"},
      {"caixa das chaves", R"({"VERSAO":"v2","Url":"u","SHA256":"s"})", "v2|u|s"},
      {"s longo", "{\"\xC5\xBFha256\":\"s\",\"ver\xC5\xBF" "ao\":\"1\",\"\xC5\xBF\":\"z\"}", "1||s"},
      {"s longo maiúsculo não vale", "{\"\xC5\xBE" "ha256\":\"s\"}", "||"},
      {"exata antes, dobrada depois", R"({"url":"a","URL":"b"})", "|b|"},
      {"dobrada antes, exata depois", R"({"URL":"b","url":"a"})", "|a|"},
      {"nulls", R"({"versao":null,"url":null,"sha256":null})", "||"},
      {"ignorada com número enorme", R"({"n":-1e400,"versao":"1","m":)" + std::string(400, '9') + "}", "1||"},
      {"número enorme como versao", R"({"versao":1e400})", "tipo errado em \"versao\""},
      {"número como sha256", R"({"sha256":123})", "tipo errado em \"sha256\""},
      {"lista como documento", "[]", "tipo errado no documento"},
      {"lixo depois", R"({"versao":"1"}garbage)", "1||"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    versaoInfo v;
    const auto r = decodificarJSON(c.entrada, v);
    // The bars keep the fields apart, so the text also shows which are empty: "|b|" means only URL
    // was set, and "||" that none was. The + operators bind tighter than ?:, so the error text
    // stands alone on failure.
    EXPECT_EQ(r ? v.Versao + "|" + v.URL + "|" + v.SHA256 : r.error(), c.esperado);
  }
}

}  // namespace
}  // namespace brasaforte
