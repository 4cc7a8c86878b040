// The embedded file tree: exactly the files of launcher/ui, byte for byte, with their types; the icon.
#include "arquivos_ui.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "apoio/processos_linux.hpp"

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
    EXPECT_EQ(arquivo.dados, teste::lerArquivo(std::filesystem::path(PASTA_UI) / nome));
  }
  EXPECT_EQ(embutidos, naPasta);
  for (const char* nome : {"index.html", "fundo.jpg", "logo.png"}) EXPECT_TRUE(arquivosUi().contains(nome)) << nome;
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
