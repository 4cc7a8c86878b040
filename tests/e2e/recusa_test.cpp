// Releases that cannot run here never replace the launcher: a program of the other platform is refused
// before the swap; one that exits at once, or never confirms its start, is ended and the previous
// executable put back; each is recorded as refused in the data folder and never downloaded again. A good
// release still swaps and restarts, even when the old launcher is killed while it waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "apoio/programas_falsos.hpp"
#include "cenario.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

// The headers of a PE32+ x86-64 GUI executable, then padding: what a Windows release looks like here.
std::string programaWindows() { return teste::programaPe() + std::string(64 * 1024, 'x') + "1.0.2"; }

// The 1.0.2 launcher with its program loader's path changed to `carregador`, as long as the real one or
// shorter (the rest of the name is NUL bytes).
std::string comCarregador(std::string carregador) {
  const std::string real = "/lib64/ld-linux-x86-64.so.2";
  auto bytes = lerArquivo(exeTesteNovo());
  const auto i = bytes.find(real);
  if (i == std::string::npos || carregador.size() > real.size()) return {};
  carregador.resize(real.size(), '\0');
  bytes.replace(i, real.size(), carregador);
  return bytes;
}

bool executavel(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

class recusa : public cenario {
 protected:
  void SetUp() override {
    cenario::SetUp();
    if (HasFatalFailure()) return;
    antigo_ = lerArquivo(exe_);
    ASSERT_FALSE(antigo_.empty());
  }

  void publicar(const std::string& release, const std::string& versao = "1.0.2") {
    release_ = release;
    escrever(site_ / "downloads" / "novo", release);
    escrever(site_ / "launcher" / "linux" / "versao.json", manifesto(versao, "/downloads/novo", sha256Hex(release)));
  }

  fs::path comSufixo(const char* sufixo) const {
    auto p = exe_;
    p += sufixo;
    return p;
  }

  // After a refusal: the previous launcher runs on, alone, with its error on the page;
  // nothing of the update is left beside it; the record names the release.
  void conferirRecusada(processoLauncher& launcher) {
    const auto [tela, janela, area] = capturarErroNaMensagem();
    ASSERT_TRUE(tela);
    ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
    EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";
    EXPECT_TRUE(launcher.vivo());
    EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
    EXPECT_TRUE(executavel(exe_));
    EXPECT_FALSE(fs::exists(comSufixo(".new")));
    EXPECT_FALSE(fs::exists(comSufixo(".old")));
    // Nothing else runs from the path (the launcher itself may show there, or as deleted: it was started
    // from the name the swap replaced, and the same file came back under it).
    EXPECT_TRUE(esperarAte([&] {
      auto outros = processosDoExecutavel(exe_);
      std::erase(outros, launcher.pid());
      return outros.empty();
    })) << descreverFilhos();
    const auto registro = lerArquivo(dados_ / "Brasaforte" / "lancamentos.json");
    EXPECT_NE(registro.find(sha256Hex(release_)), std::string::npos) << registro;

    // Another start, sharing the data folder, does not download it again.
    const auto downloads = requisicoes("/downloads/novo").size();
    const auto manifestos = requisicoes("/launcher/linux/versao.json").size();
    auto& outro = iniciarLauncher();
    ASSERT_GT(outro.pid(), 0) << outro.erroAoIniciar();
    ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", manifestos + 1)) << diagnostico();
    EXPECT_FALSE(esperarAte([&] { return requisicoes("/downloads/novo").size() > downloads; }, std::chrono::seconds(3)))
        << "a versão recusada foi baixada de novo\n" << diagnostico();
    EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  }

  std::string antigo_, release_;
};

TEST_F(recusa, ProgramaDeOutraPlataformaNaoEInstalado) {
  publicar(programaWindows());
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  conferirRecusada(launcher);
}

// The version text is the site's to choose; however long, the refusal is recorded readably, and the
// refusals recorded before it stay.
TEST_F(recusa, VersaoDeTextoLongoTambemFicaRegistrada) {
  const std::string anterior = R"({"versao": "1.0.9", "sha256": ")" + std::string(64, 'c') + R"("})";
  escrever(dados_ / "Brasaforte" / "lancamentos.json", R"({"recusados": [)" + anterior + "]}\n");
  publicar(programaWindows(), "1.0.2." + std::string(70 * 1024, '7'));
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  conferirRecusada(launcher);
  EXPECT_NE(lerArquivo(dados_ / "Brasaforte" / "lancamentos.json").find(std::string(64, 'c')), std::string::npos);
}

// A folder where the record should be: no refusal could ever be written down, so nothing is downloaded
// and the page shows the error, at this start and the next.
TEST_F(recusa, PastaNoLugarDoRegistroNaoBaixa) {
  publicar(programaWindows());
  fs::create_directories(dados_ / "Brasaforte" / "lancamentos.json" / "dentro");
  for (int inicio = 1; inicio <= 2; ++inicio) {
    SCOPED_TRACE(inicio);
    auto& launcher = iniciarLauncher();
    ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
    ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", static_cast<std::size_t>(inicio))) << diagnostico();
    const auto [tela, janela, area] = capturarErroNaMensagem();
    ASSERT_TRUE(tela);
    ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
    EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";
    EXPECT_TRUE(requisicoes("/downloads/novo").empty()) << diagnostico();
    EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
    encerrarDescendentes();
  }
}

TEST_F(recusa, ProgramaQueSaiLogoEDesfeito) {
  publicar(lerArquivo("/bin/true"));  // a real x86-64 program that ends at once
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  conferirRecusada(launcher);
}

// What the system could not even start: a loader that is not on this machine is refused by the format
// check, before the swap; a loader that exists but cannot run makes the start fail, and the swap is undone.
TEST_F(recusa, ProgramaQueNaoPodeSerIniciadoNaoFica) {
  const struct {
    const char* nome;
    std::string carregador;
  } casos[] = {
      {"carregador que não existe", "/lib64/ld-nao-existe.so.2"},
      {"carregador que não é um programa", "/etc/passwd"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto release = comCarregador(c.carregador);
    ASSERT_FALSE(release.empty()) << "o launcher 1.0.2 não traz /lib64/ld-linux-x86-64.so.2";
    publicar(release);
    const auto downloads = requisicoes("/downloads/novo").size();
    auto& launcher = iniciarLauncher();
    ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
    ASSERT_TRUE(esperarRequisicao("/downloads/novo", downloads + 1)) << diagnostico();
    conferirRecusada(launcher);
    encerrarDescendentes();
  }
}

// A release that deletes `.old` as it starts, and then never confirms: the old launcher still finds its
// way back, from the image it runs from.
TEST_F(recusa, ProgramaQueApagaOOldEDesfeitoMesmoAssim) {
  publicar(lerArquivo(BRASAFORTE_APAGA_OLD));
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  ASSERT_TRUE(esperarAte([&] { return lerArquivo(exe_) == release_ && !fs::exists(comSufixo(".old")); }))
      << "o novo programa não apagou .old";
  conferirRecusada(launcher);
}

// A launcher started while a hand-over is pending (a game window from the old page, a second start)
// finds `.old` held by the launcher that waits, and leaves it for the way back; once nobody holds it,
// the next start removes it.
TEST_F(recusa, LauncherIniciadoDuranteATrocaDeixaOOld) {
  escrever(comSufixo(".old"), antigo_);
  {
    const int fd = ::open(comSufixo(".old").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto& jogo = iniciarLauncher({"--jogar"});
    ASSERT_GT(jogo.pid(), 0) << jogo.erroAoIniciar();
    ASSERT_TRUE(esperarRequisicao("/jogar/")) << diagnostico();
    EXPECT_TRUE(mesmoConteudo(comSufixo(".old"), antigo_)) << "o launcher iniciado apagou .old";
    ::close(fd);
    encerrarDescendentes();
  }
  auto& outro = iniciarLauncher({"--jogar"});
  ASSERT_GT(outro.pid(), 0) << outro.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/jogar/", 2)) << diagnostico();
  EXPECT_FALSE(fs::exists(comSufixo(".old")));
}

// It runs and stays silent: after the wait (30 s) it is ended and the previous executable is back.
TEST_F(recusa, ProgramaQueNuncaConfirmaEEncerradoEDesfeito) {
  publicar(lerArquivo(BRASAFORTE_NUNCA_CONFIRMA));
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  // While the old launcher waits, the silent one runs from the executable's path.
  std::vector<pid_t> mudo;
  ASSERT_TRUE(esperarAte([&] {
    mudo = processosDoExecutavel(exe_);
    std::erase(mudo, launcher.pid());
    return !mudo.empty();
  })) << descreverFilhos();
  EXPECT_TRUE(fs::exists(comSufixo(".old"))) << "o novo launcher não confirmou: .old fica para voltar atrás";
  conferirRecusada(launcher);
  EXPECT_NE(::kill(mudo.front(), 0), 0) << "o programa mudo continua rodando";
}

// The old launcher is killed while it waits for a good release to confirm: the path held a whole program
// at every instant, and the new launcher comes up and stays.
TEST_F(recusa, MatarOAntigoDuranteAEsperaDeixaONovoRodando) {
  const auto novo = lerArquivo(exeTesteNovo());
  publicar(novo);
  std::atomic<bool> parar{false}, inteiro{true};
  std::thread vigia([&] {
    while (!parar) {
      std::error_code e;
      const auto tamanho = fs::file_size(exe_, e);
      if (e || (tamanho != antigo_.size() && tamanho != novo.size())) inteiro = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto& velho = iniciarLauncher();
  ASSERT_GT(velho.pid(), 0) << velho.erroAoIniciar();
  std::vector<pid_t> novos;
  const bool apareceu = esperarAte([&] {
    novos = processosDoExecutavel(exe_);
    std::erase(novos, velho.pid());
    return !novos.empty();
  });
  ::kill(velho.pid(), SIGKILL);
  parar = true;
  vigia.join();
  ASSERT_TRUE(apareceu) << "o novo launcher não foi iniciado\n" << diagnostico();
  EXPECT_TRUE(inteiro) << "o caminho do executável ficou sem um programa inteiro";
  EXPECT_TRUE(mesmoConteudo(exe_, novo));
  EXPECT_TRUE(executavel(exe_));
  // The new launcher confirms to a waiter that is gone (no SIGPIPE ends it) and goes on: its page asks
  // for the manifest, and it stays up.
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", 2)) << diagnostico();
  EXPECT_EQ(::kill(novos.front(), 0), 0) << "o novo launcher não ficou aberto";
  EXPECT_FALSE(esperarAte([&] { return ::kill(novos.front(), 0) != 0; }, std::chrono::seconds(3)));
}

}  // namespace
}  // namespace brasaforte::e2e
