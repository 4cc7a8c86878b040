// Without any display the launcher cannot open a window: it writes the cause and then its fatal text
// to standard error and exits with status 1, in both modes.
#include <gtest/gtest.h>

#include <ostream>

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

}  // namespace
}  // namespace brasaforte::e2e
