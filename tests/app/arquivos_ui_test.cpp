// The embedded file tree: exactly the files of launcher/ui, byte for byte (the page with the build's
// official host), with their types; the icon.
#include "arquivos_ui.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "apoio/pagina_build.hpp"
#include "apoio/processos_linux.hpp"
#include "constantes.hpp"

namespace brasaforte {
namespace {

TEST(ArquivosUi, HoldsExactlyThePageFolderByteForByte) {
  std::set<std::string> naPasta;
  for (const auto& e : std::filesystem::directory_iterator(PASTA_UI))
    if (e.is_regular_file()) naPasta.insert(e.path().filename().string());
  std::set<std::string> embutidos;
  for (const auto& [nome, arquivo] : arquivosUi()) {
    SCOPED_TRACE(nome);
    embutidos.insert(nome);
    const std::string fonte = teste::lerArquivo(std::filesystem::path(PASTA_UI) / nome);
    EXPECT_EQ(arquivo.dados, nome == "index.html" ? teste::paginaDaBuild(fonte) : fonte);
  }
  EXPECT_EQ(embutidos, naPasta);
  for (const char* nome : {"index.html", "fundo.jpg", "logo.png"}) EXPECT_TRUE(arquivosUi().contains(nome)) << nome;
}

// The page's built-in Site and Wiki links (stand-alone mode, or a failed arInit) name this build's site.
TEST(ArquivosUi, ThePageNamesTheBuildsOfficialHost) {
  const auto pagina = arquivosUi().at("index.html").dados;
  const std::string linha = "var DOMINIO = \"" + std::string(dominioOficial) + "\";";
  const auto i = pagina.find(linha);
  ASSERT_NE(i, std::string_view::npos) << linha;
  EXPECT_EQ(pagina.find(linha, i + 1), std::string_view::npos);
  EXPECT_NE(pagina.find("site: \"https://\" + DOMINIO + \"/\""), std::string_view::npos);
  EXPECT_NE(pagina.find("wiki: \"https://\" + DOMINIO + \"/wiki/\""), std::string_view::npos);
}

TEST(ArquivosUi, GivesEachFileTheTypeOfItsExtension) {
  struct {
    const char* nome;
    const char* tipo;
  } casos[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"fundo.jpg", "image/jpeg"},
      {"logo.png", "image/png"},
      {"sem-extensao", "application/octet-stream"},
      {"html", "application/octet-stream"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_STREQ(tipoPorNome(c.nome), c.tipo);
    if (auto it = arquivosUi().find(c.nome); it != arquivosUi().end()) {
      EXPECT_STREQ(it->second.tipo, c.tipo);
    }
  }
}

// The colour the windows are painted in before their page paints is the page's own background.
TEST(ArquivosUi, PageBackgroundIsTheWindowsBackgroundColour) {
  char css[16];
  std::snprintf(css, sizeof css, "--bg:#%06x;", static_cast<unsigned>(corFundoPagina));
  const auto pagina = arquivosUi().at("index.html").dados;
  EXPECT_NE(pagina.find(css), std::string_view::npos) << css;
  EXPECT_NE(pagina.find("background:var(--bg)"), std::string_view::npos);
}

TEST(ArquivosUi, CarriesTheWindowIconAsPng) {
  const auto icone = iconeJanela();
  ASSERT_GT(icone.size(), 8u);
  EXPECT_EQ(icone.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
}  // namespace brasaforte
