// Releases that cannot run here never replace the launcher: a program of the other platform is refused
// before the swap; one that exits at once, or never confirms its start, is ended and the previous
// executable put back; each is recorded as refused in the data folder and never downloaded again. A good
// release still swaps and restarts, even when the old launcher is killed while it waits.
#include <gtest/gtest.h>

#include <signal.h>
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

  void publicar(const std::string& release) {
    release_ = release;
    escrever(site_ / "downloads" / "novo", release);
    escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.2", "/downloads/novo", sha256Hex(release)));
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

TEST_F(recusa, ProgramaQueSaiLogoEDesfeito) {
  publicar(lerArquivo("/bin/true"));  // a real x86-64 program that ends at once
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  conferirRecusada(launcher);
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
