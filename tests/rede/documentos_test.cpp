// The remote document readers against the stand-in site: the fetch rule, the 4 MiB cap, the news and
// manifest checks and the precedence of the community link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documentos.hpp"
#include "site_comum.hpp"

namespace brasaforte {
namespace {

using teste::erroDe;
using teste::siteComum;
using ::testing::HasSubstr;

// Shared by the tests below. A test that needs a shorter overall limit takes a copy through
// comLimite and leaves this one as it is.
const clienteHttp cliente(limiteHttp);

// {"discord":"x…x"} whose last byte is byte number `tamanho`.
std::string configDeTamanho(std::size_t tamanho) {
  // The fixed parts take 12 and 2 bytes, so a size of 4194304 leaves 4194290 bytes of filler. A
  // size under 14 would wrap around in the unsigned subtraction.
  std::string inicio = R"({"discord":")", fim = R"("})";
  return inicio + std::string(tamanho - inicio.size() - fim.size(), 'x') + fim;
}

// The three readers of the launcher share one fetch rule: each fails with the status it got.
TEST(GetJSON, StatusOtherThan200FailsWithItsCode) {
  auto& s = siteComum();
  // The final target of the two-hop row. That row expects the code of this answer, not the one of
  // the redirects that led to it. Its body is valid JSON, so only the status can make the readers
  // fail.
  s.definir("/404", standin::fixa(404, "[]"));
  struct {
    const char* nome;
    standin::resposta r;
    const char* erro;
  } casos[] = {
      {"204", standin::fixa(204), "HTTP 204"},
      {"201", standin::fixa(201, "[]"), "HTTP 201"},
      {"500", standin::fixa(500, "[]"), "HTTP 500"},
      {"redirecionado para 404", standin::redirecao(2, "/404"), "HTTP 404"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Defining the path again replaces the answer of the previous row, so the readers below all
    // get the fault of this row.
    s.definir("/doc.json", c.r);
    const auto url = s.urlHttps("/doc.json");
    configRemota cfg;
    auto config = getJSON(cliente, url, cfg);
    // The assertion ends the test here if the read succeeded, so error() is read only from a
    // result that failed.
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), c.erro);
    auto noticias = lerNoticias(cliente, url);
    ASSERT_FALSE(noticias);
    EXPECT_EQ(noticias.error(), c.erro);
    auto versao = lerVersao(cliente, url);
    ASSERT_FALSE(versao);
    EXPECT_EQ(versao.error(), c.erro);
  }
}

TEST(GetJSON, ReadsAtMostFourMebibytes) {
  auto& s = siteComum();
  // The limit cuts the decoded stream, and the outcome depends on whether the value is complete by
  // then. A value whose last byte is byte 4194304 parses; one byte more leaves the closing brace
  // outside and the read fails. Whatever follows a complete value is ignored, even when it is not
  // JSON. For gzip the decoded bytes count, not the compressed ones.
  struct {
    const char* nome;
    standin::resposta r;
    bool ok;
  } casos[] = {
      {"valor terminando no byte 4194304", standin::fixa(200, configDeTamanho(limiteJSON)), true},
      {"um byte a mais", standin::fixa(200, configDeTamanho(limiteJSON + 1)), false},
      {"valor no limite, mais bytes depois", standin::fixa(200, configDeTamanho(limiteJSON) + std::string(5000, ' ') + "lixo"), true},
      {"bytes após o valor", standin::fixa(200, R"({"discord":"xx"} {"outro":1} lixo)"), true},
      {"compactado, 4 MiB decodificados", standin::comGzip(configDeTamanho(limiteJSON)), true},
      // Decodes to far more than the cap: reading must stop at 4 MiB and fail as truncated.
      {"bomba gzip", standin::bombaGzip(std::int64_t{64} << 20, R"({"discord":")"), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    s.definir("/config.json", c.r);
    configRemota cfg;
    auto r = getJSON(cliente, s.urlHttps("/config.json"), cfg);
    EXPECT_EQ(r.has_value(), c.ok) << erroDe(r);
  }
}

TEST(GetJSON, DecodingRules) {
  auto& s = siteComum();
  // The key matches in any letter case, unknown keys are skipped, and null or an empty object is a
  // success that leaves the link empty. A wrong type, at the top level or in the field, is a
  // failure and not an empty link.
  struct {
    const char* json;
    bool ok;
    const char* discord;
  } casos[] = {
      {R"({"discord":"https://discord.gg/a"})", true, "https://discord.gg/a"},
      {R"({"DISCORD":"https://discord.gg/b"})", true, "https://discord.gg/b"},
      {R"({"Discord":"https://discord.gg/c","outra":[1,2]})", true, "https://discord.gg/c"},
      {"null", true, ""},
      {"{}", true, ""},
      {R"({"discord":42})", false, ""},
      {R"(["https://discord.gg/a"])", false, ""},
      {R"({"discord":"sem fim)", false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    s.definir("/config.json", standin::fixa(200, c.json));
    // A new object for each row: a link left by the row before would otherwise show up in the null
    // and empty-object rows, which expect an empty one.
    configRemota cfg;
    auto r = getJSON(cliente, s.urlHttps("/config.json"), cfg);
    EXPECT_EQ(r.has_value(), c.ok) << erroDe(r);
    // After a failed read the content of cfg is not looked at; only the failure itself is checked.
    if (c.ok) {
      EXPECT_EQ(cfg.Discord, c.discord);
    }
  }
}

// Makes a JSON list of n items titled N0, N1 and so on, so a test can tell which items were kept
// and in what order. The day is 10 + i: 12 items run from 2024-01-10 to 2024-01-21.
std::string noticias(int n) {
  std::string j = "[";
  for (int i = 0; i < n; ++i)
    j += (i ? "," : "") + std::string(R"({"data":"2024-01-)") + std::to_string(10 + i) + R"(","titulo":"N)" +
         std::to_string(i) + R"(","resumo":"r","tags":null})";
  return j + "]";
}

TEST(LerNoticias, KeepsTheFirstEight) {
  auto& s = siteComum();
  struct {
    const char* nome;
    std::string json;
    // nullopt stands for an absent list, which a JSON null gives. It is a successful read, but
    // differs from the empty list of "[]", which has a value of size 0.
    std::optional<std::size_t> itens;
  } casos[] = {
      {"12 itens", noticias(12), 8}, {"8 itens", noticias(8), 8}, {"3 itens", noticias(3), 3},
      {"lista vazia", "[]", 0},      {"null", "null", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    s.definir("/noticias.json", standin::fixa(200, c.json));
    auto r = lerNoticias(cliente, std::string(urlNoticias));  // through the proxy, as in the launcher
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->has_value(), c.itens.has_value());
    if (!c.itens) continue;
    ASSERT_EQ((*r)->size(), *c.itens);
    // With 12 items served, N0 to N7 must come back in that order; keeping the last eight would
    // start at N4.
    for (std::size_t i = 0; i < *c.itens; ++i) EXPECT_EQ((**r)[i].Titulo, "N" + std::to_string(i));
  }
  // One item with a field of the wrong type fails the whole document; the item is not skipped.
  s.definir("/noticias.json", standin::fixa(200, R"([{"titulo":3}])"));
  EXPECT_FALSE(lerNoticias(cliente, std::string(urlNoticias)));
}

TEST(LerNoticias, CapsTagsAndTextsOfEachItem) {
  // One item with a million tags, 4 MB, under the document limit: it froze the page before.
  std::string tags;
  // The first tag takes 3 bytes and each later one 4 with its comma: 3 + 999999 * 4 = 3999999
  // bytes, which leaves room for the long texts under 4194304.
  for (int i = 0; i < 1000000; ++i) tags += i ? ",\"t\"" : "\"t\"";
  const std::string longo(5000, 'x');
  std::string json = R"([{"data":")" + longo + R"(","titulo":")" + longo + R"(","resumo":")" + longo +
                     R"(","tags":[)" + tags + R"(]},{"titulo":"curto","tags":[")" + longo + R"(","ação"]}])";
  // Guards the premise of the test: a document over the limit would be cut and fail to parse, and
  // the caps on each item would never be reached.
  ASSERT_LT(json.size(), static_cast<std::size_t>(limiteJSON));
  auto& s = siteComum();
  s.definir("/noticias.json", standin::fixa(200, json));
  auto r = lerNoticias(cliente, std::string(urlNoticias));
  ASSERT_TRUE(r) << r.error();
  // The outer result says the read worked; this second check says the list is present and may be
  // dereferenced.
  ASSERT_TRUE(*r);
  ASSERT_EQ((*r)->size(), 2u);
  const auto& primeira = (**r)[0];
  ASSERT_TRUE(primeira.Tags);
  EXPECT_EQ(primeira.Tags->size(), maxTags);
  // A text that is cut keeps the full cap and gains the ellipsis after it, so the result is one
  // character longer than the cap.
  EXPECT_EQ(primeira.Data, std::string(maxCaracteresData, 'x') + "…");
  EXPECT_EQ(primeira.Titulo, std::string(maxCaracteresTitulo, 'x') + "…");
  EXPECT_EQ(primeira.Resumo, std::string(maxCaracteresResumo, 'x') + "…");
  const auto& segunda = (**r)[1];
  EXPECT_EQ(segunda.Titulo, "curto");
  ASSERT_TRUE(segunda.Tags);
  // The cap on tag length applies to each tag separately: the long one is cut, while the short one
  // after it stays whole and in its place.
  EXPECT_EQ(*segunda.Tags, (std::vector<std::string>{std::string(maxCaracteresTag, 'x') + "…", "ação"}));
}

TEST(LerVersao, AcceptsOnlyACompleteManifest) {
  auto& s = siteComum();
  // Upper-case on purpose: the accepted rows expect 64 lower-case letters, so they also show that
  // the digest is normalised.
  const std::string digest(64, 'A');
  // Blanks around the digest are trimmed, including the tab that the JSON escape yields. A version
  // made only of blanks still counts as present, while a missing one or an empty URL does not. The
  // digest must have 64 digits: dropping or adding one makes the manifest incomplete.
  struct {
    const char* nome;
    std::string json;
    const char* sha;  // nullptr: incomplete
  } casos[] = {
      {"maiúsculas e espaços", R"({"versao":"1.0.2","url":"https://x/l","sha256":"  )" + digest + " \\t\"}",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"versão só de espaços", R"({"versao":"  ","url":"https://x/l","sha256":")" + digest + "\"}",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"url vazia", R"({"versao":"1.0.2","url":"","sha256":")" + digest + "\"}", nullptr},
      {"sem versão", R"({"url":"https://x/l","sha256":")" + digest + "\"}", nullptr},
      {"63 dígitos", R"({"versao":"1.0.2","url":"https://x/l","sha256":")" + digest.substr(1) + "\"}", nullptr},
      {"65 dígitos", R"({"versao":"1.0.2","url":"https://x/l","sha256":")" + digest + "A\"}", nullptr},
      {"null", "null", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    s.definir("/launcher/linux/versao.json", standin::fixa(200, c.json));
    auto r = lerVersao(cliente, std::string(urlVersao));
    if (c.sha) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->SHA256, c.sha);
    } else {
      EXPECT_EQ(erroDe(r), "versao.json incompleto");
    }
  }
  // The status is checked before the content, so a missing manifest is reported by its code and
  // not as incomplete.
  s.definir("/launcher/linux/versao.json", standin::fixa(404));
  EXPECT_EQ(erroDe(lerVersao(cliente, std::string(urlVersao))), "HTTP 404");
}

TEST(DiscordFinal, PrecedenceOfLocalRemoteAndDefault) {
  auto& s = siteComum();
  const std::string padrao(discordPadrao);
  // An accepted local link wins, then an accepted remote one, then the default. A local link equal
  // to the default counts as not set, so the remote one still wins over it. A refused link is
  // passed over as if it were absent.
  struct {
    const char* nome;
    std::optional<std::string> remoto;  // nullopt: unreachable
    std::string local;
    std::string esperado;
  } casos[] = {
      {"remoto inalcançável, sem local", std::nullopt, "", padrao},
      {"remoto inalcançável, local aceito", std::nullopt, "https://discord.gg/local", "https://discord.gg/local"},
      {"remoto aceito, sem local", R"({"discord":" https://discord.gg/remoto "})", "", "https://discord.gg/remoto"},
      {"remoto e local aceitos", R"({"discord":"https://discord.gg/remoto"})", "https://discord.gg/local",
       "https://discord.gg/local"},
      {"local igual ao padrão", R"({"discord":"https://discord.gg/remoto"})", padrao, "https://discord.gg/remoto"},
      {"local recusado", R"({"discord":"https://discord.gg/remoto"})", "http://discord.gg/local",
       "https://discord.gg/remoto"},
      {"remoto http recusado", R"({"discord":"http://discord.gg/remoto"})", "", padrao},
      {"remoto fora do Discord", R"({"discord":"https://exemplo.com/remoto"})", "", padrao},
      {"remoto com tipo errado", R"({"discord":1})", "", padrao},
      // The page and the link opener want a lower-case "https://": an accepted link is given so.
      {"remoto em maiúsculas", R"({"discord":"HTTPS://discord.gg/Guilda"})", "", "https://discord.gg/Guilda"},
      {"local em maiúsculas", std::nullopt, " HTtpS://DISCORD.GG/local ", "https://DISCORD.GG/local"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The unreachable remote is played by a 503, which the reader turns into a failure like any
    // status other than 200.
    if (c.remoto) s.definir("/launcher/config.json", standin::fixa(200, *c.remoto));
    else s.definir("/launcher/config.json", standin::fixa(503));
    EXPECT_EQ(discordFinal(cliente.comLimite(limiteConfig), urlConfig, c.local), c.esperado);
  }
  // A remote configuration that never answers: the default, after about the 4-second limit.
  s.definir("/launcher/config.json", standin::pendente());
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(discordFinal(cliente.comLimite(limiteConfig), urlConfig, ""), padrao);
  // Twice the 4-second limit: room for a loaded machine, yet well below the 20 seconds of the
  // shared client.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(8));
}

}  // namespace
}  // namespace brasaforte
