// Where the launcher keeps its web view profiles: LOCALAPPDATA when set and not empty; on Linux then
// an absolute XDG_DATA_HOME, then an absolute HOME's .local/share; else the executable's folder. And
// two launchers at once each get going on their own.
#include <gtest/gtest.h>

#include <ostream>

#include "cenario.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

// Values beginning with "@/" lie inside the scene's folder; nullopt removes the variable.
struct casoPasta {
  const char* nome;
  std::optional<std::string> localAppData, xdgDataHome, home;
  const char* base;  // where "Brasaforte" is expected, "@/..."
};

void PrintTo(const casoPasta& c, std::ostream* os) { *os << c.nome; }

const casoPasta casos[] = {
    {"LocalAppData", "@/dados", "@/xdg", "@/home", "@/dados"},
    {"LocalAppDataVazioUsaXdg", "", "@/xdg", "@/home", "@/xdg"},
    {"XdgRelativoUsaHome", std::nullopt, "relativo", "@/home", "@/home/.local/share"},
    {"SemBaseAbsolutaUsaAPastaDoExecutavel", std::nullopt, std::nullopt, "relativo", "@/bin"},
};

class pastaDados : public cenario, public ::testing::WithParamInterface<casoPasta> {
 protected:
  std::optional<std::string> resolver(const std::optional<std::string>& v) const {
    if (v && v->starts_with("@/")) return (raiz_ / v->substr(2)).string();
    return v;
  }
};

TEST_P(pastaDados, GuardaOPerfilDoLauncherNaBaseEscolhida) {
  const auto& c = GetParam();
  auto& launcher = iniciarLauncher({}, {{"LOCALAPPDATA", resolver(c.localAppData)},
                                        {"XDG_DATA_HOME", resolver(c.xdgDataHome)},
                                        {"HOME", resolver(c.home)}});
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/launcher/config.json")) << lerArquivo(saida_);
  const fs::path esperado = fs::path(*resolver(std::string(c.base))) / "Brasaforte" / "webview";
  EXPECT_TRUE(esperarAte([&] { return fs::is_directory(esperado); })) << esperado;
  EXPECT_TRUE(launcher.vivo());
}

INSTANTIATE_TEST_SUITE_P(Bases, pastaDados, ::testing::ValuesIn(casos),
                         [](const auto& info) { return std::string(info.param.nome); });

// A profile folder that cannot be made (the data folder's place is a file): the player gets the usual
// error box, and the real cause goes to standard error. In both modes.
class perfilImpossivel : public cenario, public ::testing::WithParamInterface<bool> {};

TEST_P(perfilImpossivel, MostraACaixaDeErroEDizACausaNoErroPadrao) {
  const bool jogo = GetParam();
  escrever(raiz_ / "arquivo", "não é uma pasta");
  auto& launcher = iniciarLauncher(jogo ? std::vector<std::string>{"--jogar"} : std::vector<std::string>{},
                                   {{"LOCALAPPDATA", (raiz_ / "arquivo").string()}});
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  // The error box is a window named "Brasaforte": closed as a player would, it ends the process.
  ASSERT_TRUE(esperarAte([&] {
    partida fechar{.exe = BRASAFORTE_FECHAR_JANELA, .argumentos = {"Brasaforte"}, .ambiente = {}, .pasta = "/", .saida = {}};
    processos_.push_back(std::make_unique<processoLauncher>(fechar));  // kept: its end kills every child
    return processos_.back()->esperarSaida() == 0;
  })) << "nenhuma caixa de erro\n" << lerArquivo(saida_);
  const auto status = launcher.esperarSaida();
  ASSERT_TRUE(status) << "o launcher não terminou ao fechar a caixa\n" << lerArquivo(saida_);
  EXPECT_EQ(*status, 1);
  const std::string causa = "brasaforte: não foi possível criar a pasta do perfil " +
                            (raiz_ / "arquivo" / "Brasaforte" / (jogo ? "webview-jogo" : "webview")).string() + ": ";
  EXPECT_TRUE(lerArquivo(saida_).starts_with(causa)) << lerArquivo(saida_);
}

INSTANTIATE_TEST_SUITE_P(Modos, perfilImpossivel, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Jogo" : "Launcher"); });

using doisLaunchers = cenario;

TEST_F(doisLaunchers, RodamJuntosCadaUmComSuaPagina) {
  auto& primeiro = iniciarLauncher();
  auto& segundo = iniciarLauncher();
  ASSERT_GT(primeiro.pid(), 0) << primeiro.erroAoIniciar();
  ASSERT_GT(segundo.pid(), 0) << segundo.erroAoIniciar();
  // Each page asks for the news only once its own bridge answered: two pages served, two requests.
  ASSERT_TRUE(esperarRequisicao("/noticias.json", 2)) << lerArquivo(saida_);
  EXPECT_TRUE(primeiro.vivo());
  EXPECT_TRUE(segundo.vivo());
}

}  // namespace
}  // namespace brasaforte::e2e
