// A system-wide install: the executable lies in a root-owned 0755 folder and an ordinary player runs
// it. The update cannot create its download beside the executable, so the page shows the error, nothing
// changes beside the executable, and the launcher goes on working: its play button still opens the game.
// The player is uid/gid 65534 (nobody), reached through util-linux's setpriv; root ignores permission
// bits, so only a root test process can set this up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "apoio/permissoes_posix.hpp"
#include "cenario.hpp"
#include "constantes.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t jogador = 65534;  // nobody / nogroup on Debian
const fs::path setpriv = "/usr/bin/setpriv";
const fs::path xdotool = "/usr/bin/xdotool";
constexpr int meioDaColuna = 170;  // the left column (340 px) holds the play button across its width

// True when every folder above `p` can be entered and `p` read by a user that owns none of them.
bool legivelPorOutros(const fs::path& p) {
  std::error_code e;
  if ((fs::status(p, e).permissions() & fs::perms::others_read) == fs::perms::none) return false;
  for (auto d = p.parent_path(); !d.empty() && d != d.parent_path(); d = d.parent_path())
    if ((fs::status(d, e).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
  return true;
}

std::string linhaDoStatus(pid_t pid, std::string_view chave) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.starts_with(chave)) return l;
  return {};
}

std::vector<std::string> argumentosDe(pid_t pid) {
  std::vector<std::string> saida;
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  for (std::string a; std::getline(f, a, '\0');) saida.push_back(a);
  return saida;
}

class instalado : public cenario {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "precisa rodar como root: o teste prepara uma instalação do sistema (pasta de root, "
                      "0755) e roda o launcher como o usuário 65534";
    if (!fs::exists(setpriv)) GTEST_SKIP() << setpriv << " não existe (pacote util-linux)";
    cenario::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(xdotool)) << "xdotool não encontrado (scripts/install-deps)";

    // The scene's folder (0700 from mkdtemp) must let the player reach the executable; the executable's
    // folder stays root's and read-only to others, as a package manager leaves it.
    fs::permissions(raiz_.caminho(), fs::perms(0755));
    ASSERT_EQ(::chown(exe_.parent_path().c_str(), 0, 0), 0);
    fs::permissions(exe_.parent_path(), fs::perms(0755));
    fs::permissions(exe_, fs::perms(0755));
    antigo_ = lerArquivo(exe_);

    // The player's own folders: data (LOCALAPPDATA) and HOME.
    for (const auto& p : {dados_, casa_}) {
      ASSERT_EQ(::chown(p.c_str(), jogador, jogador), 0) << p;
      fs::permissions(p, fs::perms(0700));
    }
    // The build may lie in a folder the player cannot enter (a clone under /root): the player's
    // launcher trusts a copy of the site's certificates beside the scene instead.
    teste::copiarParaTodos(fs::path(std::string(caExtra)).parent_path(), certificados_);
    ASSERT_TRUE(legivelPorOutros(certificados_ / "ca-extra.pem"));

    // xvfb-run guards the display with a cookie in a file only root can read: hand the player a copy.
    if (const char* xa = std::getenv("XAUTHORITY"); xa != nullptr && *xa != '\0') {
      const auto copia = casa_ / ".Xauthority";
      escrever(copia, lerArquivo(xa));
      ASSERT_EQ(::chown(copia.c_str(), jogador, jogador), 0);
      fs::permissions(copia, fs::perms(0600));
      xauthority_ = copia.string();
    }

    const auto novo = lerArquivo(exeTesteNovo());
    ASSERT_FALSE(novo.empty());
    escrever(site_ / "downloads" / "novo", novo);
    escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.2", "/downloads/novo", sha256Hex(novo)));
  }

  // The launcher copy started as the player: setpriv changes the ids and then execs it, so the process
  // keeps its pid and its running executable is the copy itself.
  processoLauncher& iniciarComoJogador() {
    partida p{.exe = setpriv,
              .argumentos = {"--reuid=" + std::to_string(jogador), "--regid=" + std::to_string(jogador),
                             "--clear-groups", "--", exe_.string()},
              .ambiente = {},
              .pasta = exe_.parent_path(),
              .saida = saida_};
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
                          "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                          // root's session bus and runtime folder are not the player's
                          "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
      p.ambiente[v] = std::nullopt;
    p.ambiente["HTTPS_PROXY"] = standin_->urlProxy();
    p.ambiente["LOCALAPPDATA"] = dados_.string();
    p.ambiente["HOME"] = casa_.string();
    p.ambiente["XAUTHORITY"] = xauthority_;
    p.ambiente[teste::varCaCopiada] = (certificados_ / "ca-extra.pem").string();
    processos_.push_back(std::make_unique<processoLauncher>(p));
    return *processos_.back();
  }

  // One left click at (x, y) on the test's display.
  // Kept with the scene's processes: a processoLauncher going out of scope kills every child of this
  // test, the launcher included.
  void clicar(int x, int y) {
    processos_.push_back(std::make_unique<processoLauncher>(
        partida{.exe = xdotool,
                .argumentos = {"mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                .ambiente = {},
                .pasta = "/",
                .saida = {}}));
    auto& x11 = *processos_.back();
    ASSERT_GT(x11.pid(), 0) << x11.erroAoIniciar();
    EXPECT_EQ(x11.esperarSaida(), 0) << "xdotool falhou";
  }

  fs::path comSufixo(const char* sufixo) const {
    auto p = exe_;
    p += sufixo;
    return p;
  }

  fs::path casa_ = raiz_ / "home";
  fs::path certificados_ = raiz_ / "certificados";
  std::optional<std::string> xauthority_;  // nullopt: the display needs no cookie
  std::string antigo_;
};

TEST_F(instalado, AtualizacaoSemPermissaoMostraErroEOLauncherContinua) {
  auto& launcher = iniciarComoJogador();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();

  // The right manifest and digest: only the folder's permissions stand in the way.
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << "o download não foi pedido\n" << lerArquivo(saida_);
  EXPECT_EQ(linhaDoStatus(launcher.pid(), "Uid:"), "Uid:\t65534\t65534\t65534\t65534");

  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela\n" << lerArquivo(saida_);
  ASSERT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";

  // Nothing changed beside the executable.
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  EXPECT_FALSE(fs::exists(comSufixo(".new")));
  EXPECT_FALSE(fs::exists(comSufixo(".old")));
  EXPECT_EQ(requisicoes("/downloads/novo").size(), 1u);
  ASSERT_TRUE(launcher.vivo()) << lerArquivo(saida_);

  // Still answering: JOGAR, just above the message line in the left column, checks the play page and
  // starts the game window, whose page asks for it again.
  const auto antes = requisicoes("/jogar/").size();
  clicar(janela.x + meioDaColuna, area->y - 24);  // the button's face ends 4 px above the line
  ASSERT_TRUE(esperarRequisicao("/jogar/", antes + 2))
      << "JOGAR não abriu o jogo: " << requisicoes("/jogar/").size() - antes
      << " pedido(s) de /jogar/ depois do clique\n" << lerArquivo(saida_);
  EXPECT_EQ(requisicoes("/jogar/").back().metodo, "GET");

  std::vector<pid_t> jogos;
  ASSERT_TRUE(esperarAte([&] {
    jogos.clear();
    for (pid_t p : processosDoExecutavel(exe_)) {
      const auto args = argumentosDe(p);
      if (p != launcher.pid() && args.size() == 2 && args[1] == "--jogar") jogos.push_back(p);
    }
    return !jogos.empty();
  })) << "nenhuma janela do jogo em execução";
  EXPECT_EQ(jogos.size(), 1u);
  EXPECT_EQ(linhaDoStatus(jogos.front(), "Uid:"), "Uid:\t65534\t65534\t65534\t65534");
  EXPECT_TRUE(esperarAte([&] { return fs::is_directory(dados_ / "Brasaforte" / "webview-jogo"); }));

  // A play action that went well clears the message line. The game window covers the launcher's, so it
  // goes first (it is this test's child: the process fixture makes us the subreaper of what launchers start).
  ASSERT_EQ(::kill(jogos.front(), SIGKILL), 0);
  EXPECT_TRUE(esperarAte([&] {
    int w = 0;
    return ::waitpid(jogos.front(), &w, WNOHANG) == jogos.front();
  }));
  auto depois = capturarAte("jogar", [&](const imagem& t) {
    const auto a = areaDaMensagem(t, janela);
    return a && pixelsDeErro(t, *a) == 0;
  });
  ASSERT_TRUE(depois);
  const auto a = areaDaMensagem(*depois, janela);
  ASSERT_TRUE(a);
  EXPECT_EQ(pixelsDeErro(*depois, *a), 0) << "a linha de mensagem ainda mostra o erro";

  EXPECT_TRUE(launcher.vivo());
  EXPECT_FALSE(fs::exists(comSufixo(".new")));
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
}

}  // namespace
}  // namespace brasaforte::e2e
