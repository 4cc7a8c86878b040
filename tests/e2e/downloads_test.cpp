// Downloads in the real game window (--jogar) against the stand-in site, in the scene's own HOME with no
// desktop folder settings, where a player's file of the same name is waiting: the play page itself
// goes to an attachment, or an iframe of it does. The file lands in HOME/Downloads under a name of its
// own; the player's file and HOME itself stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "cenario.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

struct casoDownload {
  const char* nome;
  const char* pagina;       // the play page's body
  const char* sugerido;     // the attachment's file name
  const char* existente;    // the player's file in Downloads
  const char* esperado;     // the new file in Downloads
};

void PrintTo(const casoDownload& c, std::ostream* os) { *os << c.nome; }

const casoDownload casos[] = {
    {"PaginaVaiAoAnexo", "<script>location = '/baixar';</script>", "relatorio.odt", "relatorio.odt",
     "relatorio (1).odt"},
    {"IframeComPontoInicial", "<iframe src='/baixar'></iframe>", ".bash_aliases", "bash_aliases", "bash_aliases (1)"},
};

class downloadsNoJogo : public cenario, public ::testing::WithParamInterface<casoDownload> {};

TEST_P(downloadsNoJogo, ChegamNaPastaDownloadsEOArquivoDoJogadorSobrevive) {
  const auto& c = GetParam();
  const fs::path home = raiz_ / "home", pasta = home / "Downloads";
  escrever(pasta / c.existente, "o arquivo do jogador");
  escrever(site_ / "jogar" / "index.html", std::string("<!doctype html><title>Brasaforte</title>") + c.pagina + "\n");
  auto anexo = standin::fixa(200, "os bytes do site", "application/octet-stream");
  anexo.cabecalhos = {{"Content-Disposition", std::string("attachment; filename=\"") + c.sugerido + "\""}};
  standin_->definir("/baixar", anexo);

  auto& jogo = iniciarLauncher({"--jogar"});
  ASSERT_GT(jogo.pid(), 0) << jogo.erroAoIniciar();
  const bool chegou = esperarAte([&] { return lerArquivo(pasta / c.esperado) == "os bytes do site"; });
  capturar("download");  // the notice at the foot of the window, for whoever looks
  std::vector<std::string> naCasa;
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (!e.is_directory()) naCasa.push_back(fs::relative(e.path(), home).string());
  std::string listados;
  for (const auto& a : naCasa) listados += "  " + a + "\n";
  ASSERT_TRUE(chegou) << "arquivos em HOME:\n" << listados << diagnostico();

  EXPECT_EQ(lerArquivo(pasta / c.existente), "o arquivo do jogador");
  std::vector<std::string> naPasta;
  for (const auto& e : fs::directory_iterator(pasta)) naPasta.push_back(e.path().filename().string());
  std::sort(naPasta.begin(), naPasta.end());
  std::vector<std::string> esperados{c.existente, c.esperado};
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(naPasta, esperados);
  // HOME itself gets no file at all (the desktop libraries' cache folders may appear).
  for (const auto& e : fs::directory_iterator(home))
    EXPECT_TRUE(e.is_directory()) << e.path().filename() << " apareceu em HOME";
  EXPECT_TRUE(jogo.vivo());
}

INSTANTIATE_TEST_SUITE_P(Casos, downloadsNoJogo, ::testing::ValuesIn(casos),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace brasaforte::e2e
