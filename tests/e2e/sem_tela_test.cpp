// Without any display the launcher cannot open a window: it writes the cause and then its fatal text
// to standard error and exits with status 1, in both modes. Also without its own path: what it does
// before the window leaves the folder it was started from alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <unistd.h>

#include "cenario.hpp"

namespace brasaforte::e2e {
namespace {

struct casoSemTela {
  const char* nome;
  std::vector<std::string> argumentos;
  const char* texto;
};

// Names the row in test names and failure messages.
void PrintTo(const casoSemTela& c, std::ostream* os) { *os << c.nome; }

const casoSemTela casos[] = {
    {"Launcher", {},
     "brasaforte: não há tela para abrir a janela\n"
     "O launcher precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
     "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.\n"},
    {"Jogo", {"--jogar"},
     "brasaforte: não há tela para abrir a janela\n"
     "O jogo precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
     "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.\n"},
};

class semTela : public cenario, public ::testing::WithParamInterface<casoSemTela> {};

TEST_P(semTela, SaiComStatus1EEscreveOAvisoNoErroPadrao) {
  auto& launcher = iniciarLauncher(GetParam().argumentos, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  const auto status = launcher.esperarSaida();
  ASSERT_TRUE(status) << "o launcher não terminou sem tela";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(lerArquivo(saida_), GetParam().texto);
  EXPECT_TRUE(standin_->requisicoes().empty());
}

INSTANTIATE_TEST_SUITE_P(Modos, semTela, ::testing::ValuesIn(casos), [](const auto& info) { return std::string(info.param.nome); });

// In a mount namespace whose /proc is an empty tmpfs, /proc/self/exe cannot be read: the launcher does
// not know where its executable is. Started from a folder holding a ".old" and a "launcher.ini", it
// takes neither for its own (they are not beside any executable of ours), and then ends for want of a
// display as above.
using semCaminho = cenario;
TEST_F(semCaminho, DeixaEmPazOsArquivosDaPastaDeInicio) {
  if (::geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m)";
  const auto inicio = raiz_ / "inicio";
  std::filesystem::create_directories(inicio);
  escrever(inicio / ".old", "não é do launcher");
  escrever(inicio / "launcher.ini", "discord=https://discord.gg/outro\n");

  partida p{.exe = "/usr/bin/unshare",
            .argumentos = {"-m", "sh", "-c", "mount -t tmpfs nada /proc && exec \"$0\"", exe_.string()},
            .ambiente = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                         {"LOCALAPPDATA", dados_.string()}, {"HOME", (raiz_ / "home").string()},
                         {"HTTPS_PROXY", standin_->urlProxy()}},
            .pasta = inicio,
            .saida = saida_};
  processos_.push_back(std::make_unique<processoLauncher>(p));
  auto& launcher = *processos_.back();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  const auto status = launcher.esperarSaida();
  ASSERT_TRUE(status) << "o launcher não terminou sem tela";
  EXPECT_EQ(*status, 1) << lerArquivo(saida_);
  EXPECT_EQ(lerArquivo(saida_), casos[0].texto);

  EXPECT_EQ(lerArquivo(inicio / ".old"), "não é do launcher");
  EXPECT_EQ(lerArquivo(inicio / "launcher.ini"), "discord=https://discord.gg/outro\n");
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator(inicio)) nomes.push_back(e.path().filename().string());
  std::ranges::sort(nomes);
  EXPECT_EQ(nomes, (std::vector<std::string>{".old", "launcher.ini"}));
}

}  // namespace
}  // namespace brasaforte::e2e
