// The mode chosen by the command line: exactly "--jogar", anywhere after the program name, opens the
// game window on the site's play page; anything else opens the launcher.
#include <gtest/gtest.h>

#include "cenario.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

using modoJogo = cenario;

TEST_F(modoJogo, JogarComoSegundoArgumentoAbreAJanelaDoJogo) {
  auto& jogo = iniciarLauncher({"x", "--jogar"});
  ASSERT_GT(jogo.pid(), 0) << jogo.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/jogar/")) << "a página do jogo não foi pedida\n" << lerArquivo(saida_);
  const auto r = requisicoes("/jogar/").front();
  EXPECT_EQ(r.metodo, "GET");
  EXPECT_TRUE(r.viaProxy);
  EXPECT_TRUE(r.https);
  EXPECT_TRUE(esperarAte([&] { return fs::is_directory(dados_ / "Brasaforte" / "webview-jogo"); }));
  // The launcher's first request would have come before anything else.
  EXPECT_TRUE(requisicoes("/launcher/config.json").empty());
  EXPECT_TRUE(jogo.vivo());
}

class argumentoQuaseJogar : public cenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(argumentoQuaseJogar, AbreOLauncher) {
  auto& launcher = iniciarLauncher({GetParam()});
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/launcher/config.json")) << lerArquivo(saida_);
  EXPECT_TRUE(esperarAte([&] { return fs::is_directory(dados_ / "Brasaforte" / "webview"); }));
  EXPECT_TRUE(requisicoes("/jogar/").empty());
  EXPECT_TRUE(launcher.vivo());
}

INSTANTIATE_TEST_SUITE_P(SoOArgumentoExato, argumentoQuaseJogar, ::testing::Values("--JOGAR", "--jogar=1"),
                         [](const auto& info) { return info.index == 0 ? std::string("Maiusculas") : std::string("ComValor"); });

}  // namespace
}  // namespace brasaforte::e2e
