// The self-update of the real launcher against the stand-in: a newer version is downloaded, verified,
// swapped in for the running executable and restarted; a download with the wrong digest is refused and
// shown as an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "cenario.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

class atualizacao : public cenario {
 protected:
  void SetUp() override {
    cenario::SetUp();
    if (HasFatalFailure()) return;
    antigo_ = lerArquivo(exe_);
    novo_ = lerArquivo(exeTesteNovo());
    ASSERT_FALSE(novo_.empty());
    ASSERT_NE(antigo_, novo_);
    escrever(site_ / "downloads" / "novo", novo_);
  }

  void anunciar(std::string_view sha256) {
    escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.2", "/downloads/novo", sha256));
  }

  fs::path comSufixo(const char* sufixo) const {
    auto p = exe_;
    p += sufixo;
    return p;
  }

  std::string antigo_, novo_;
};

TEST_F(atualizacao, TrocaOExecutavelEReabreDoMesmoCaminho) {
  anunciar(sha256Hex(novo_));
  auto& velho = iniciarLauncher();
  ASSERT_GT(velho.pid(), 0) << velho.erroAoIniciar();

  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  const auto d = requisicoes("/downloads/novo").front();
  EXPECT_TRUE(d.viaProxy);
  EXPECT_EQ(d.metodo, "GET");

  ASSERT_TRUE(esperarAte([&] {
    std::error_code e;
    return fs::file_size(exe_, e) == novo_.size() && lerArquivo(exe_) == novo_;
  }))
      << "o executável não foi trocado pela versão nova";
  const auto status = velho.esperarSaida();
  ASSERT_TRUE(status) << "o launcher antigo não terminou depois de se atualizar";
  EXPECT_EQ(*status, 0);

  // The restarted launcher is the new one: it asks for the manifest again, from the same path and folder.
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", 2)) << "o launcher novo não pediu o manifesto\n" << diagnostico();
  std::vector<pid_t> novos;
  ASSERT_TRUE(esperarAte([&] {
    novos = processosDoExecutavel(exe_);
    return !novos.empty();
  })) << "nenhum processo roda a partir de "
      << exe_;
  EXPECT_EQ(novos.size(), 1u);
  EXPECT_NE(novos.front(), velho.pid());
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(novos.front()) + "/cwd"), exe_.parent_path());

  // Beside the executable: no download left over; the previous executable either still set aside as
  // .old, or removed by the new launcher's start, and then nowhere in the folder.
  EXPECT_FALSE(fs::exists(comSufixo(".new")));
  EXPECT_TRUE(mesmoConteudo(exe_, novo_));
  for (const auto& e : fs::directory_iterator(exe_.parent_path())) {
    SCOPED_TRACE(e.path());
    if (e.path() == comSufixo(".old"))
      EXPECT_TRUE(mesmoConteudo(e.path(), antigo_)) << ".old não guarda o executável anterior";
    else
      EXPECT_EQ(e.path(), exe_) << "arquivo inesperado ao lado do executável";
  }

  // Version 1.0.2 is not newer than itself. The only thing that could follow the manifest is a
  // download; watch a quiet stretch for it.
  EXPECT_FALSE(esperarAte([&] { return requisicoes("/downloads/novo").size() > 1; }, std::chrono::seconds(3)))
      << "o launcher novo baixou a atualização de novo";
}

TEST_F(atualizacao, ResumoErradoDescartaODownloadEMostraErro) {
  anunciar(std::string(64, 'f'));
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << lerArquivo(saida_);

  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";

  EXPECT_TRUE(launcher.vivo());
  EXPECT_FALSE(fs::exists(comSufixo(".new")));
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  EXPECT_EQ(requisicoes("/downloads/novo").size(), 1u);
  EXPECT_EQ(processosDoExecutavel(exe_), std::vector<pid_t>{launcher.pid()});
}

// A manifest ahead of its file: it names 1.0.2, but the published executable is a 1.0.1 launcher. At most
// one download and one restart follow, never a loop.
TEST_F(atualizacao, VersaoQueNaoAtualizaNaoEntraEmLaco) {
  struct {
    const char* nome;
    std::string publicado;
    std::size_t downloads;  // 0: the running launcher is that very file
  } casos[] = {
      {"o próprio executável", antigo_, 0},
      // An ELF file still runs with bytes after its end: the same launcher, another digest.
      {"a mesma versão com outro resumo", antigo_ + std::string("\nnão é a 1.0.2\n"), 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    escrever(site_ / "downloads" / "mesma", c.publicado);
    escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.2", "/downloads/mesma", sha256Hex(c.publicado)));
    const std::size_t manifestosAntes = requisicoes("/launcher/linux/versao.json").size();
    auto& launcher = iniciarLauncher();
    ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
    // Each launcher that starts asks for the manifest once: the first, then the restarted one if any.
    ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", manifestosAntes + 1 + c.downloads)) << diagnostico();
    EXPECT_FALSE(esperarAte([&] { return requisicoes("/downloads/mesma").size() > c.downloads; }, std::chrono::seconds(5)))
        << "baixou a mesma versão de novo\n" << diagnostico();
    EXPECT_EQ(requisicoes("/downloads/mesma").size(), c.downloads);
    EXPECT_EQ(requisicoes("/launcher/linux/versao.json").size(), manifestosAntes + 1 + c.downloads) << diagnostico();
    EXPECT_TRUE(mesmoConteudo(exe_, c.publicado));
    EXPECT_EQ(processosDoExecutavel(exe_).size(), 1u);
    encerrarDescendentes();
    standin_->esquecerRequisicoes();
    escrever(exe_, antigo_);
  }
}

// A copy put back after an update (a reinstall, a backup restored), or a second copy sharing the data
// folder, updates again: only refused releases are remembered, and a note that the release was installed
// (as an earlier launcher kept it) holds nothing back.
TEST_F(atualizacao, CopiaReinstaladaAtualizaDeNovo) {
  anunciar(sha256Hex(novo_));
  escrever(dados_ / "Brasaforte" / "lancamentos.json",
           R"({"instalados": [{"versao": "1.0.2", "sha256": ")" + sha256Hex(novo_) + R"("}]})");
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarAte([&] { return lerArquivo(exe_) == novo_; })) << "a cópia reinstalada não atualizou\n" << diagnostico();
  EXPECT_EQ(launcher.esperarSaida(), 0);
}

// A folder with contents at .old would make the swap fail after the whole download: the error comes
// first, nothing is downloaded, and the folder keeps what it holds.
TEST_F(atualizacao, PastaNoLugarDoOldFalhaAntesDeBaixar) {
  anunciar(sha256Hex(novo_));
  fs::create_directories(comSufixo(".old"));
  escrever(comSufixo(".old") / "dentro.txt", "não é do launcher");
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json")) << diagnostico();
  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";
  EXPECT_TRUE(requisicoes("/downloads/novo").empty());
  EXPECT_EQ(lerArquivo(comSufixo(".old") / "dentro.txt"), "não é do launcher");
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  EXPECT_TRUE(launcher.vivo());
}

// A failure of our own after the whole download (here: the swap finds a folder with contents at `.old`,
// put there while the download ran) is shown once; the next start does not download the release again.
TEST_F(atualizacao, FalhaDepoisDoDownloadNaoRepeteODownload) {
  anunciar(sha256Hex(novo_));
  standin_->definir("/downloads/novo", standin::lenta(novo_, 256 * 1024, std::chrono::milliseconds(100)));
  auto& primeiro = iniciarLauncher();
  ASSERT_GT(primeiro.pid(), 0) << primeiro.erroAoIniciar();
  ASSERT_TRUE(esperarAte([&] { return fs::exists(comSufixo(".new")); })) << "o download não começou a gravar";
  escrever(comSufixo(".old") / "dentro.txt", "não é do launcher");
  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  EXPECT_EQ(requisicoes("/downloads/novo").size(), 1u);
  encerrarDescendentes();

  fs::remove_all(comSufixo(".old"));
  auto& segundo = iniciarLauncher();
  ASSERT_GT(segundo.pid(), 0) << segundo.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json", 2)) << diagnostico();
  EXPECT_FALSE(esperarAte([&] { return requisicoes("/downloads/novo").size() > 1; }, std::chrono::seconds(3)))
      << "a mesma versão foi baixada de novo\n" << diagnostico();
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
}

// Closing the window while the update downloads ends the process at once, with status 0, whatever the
// job's thread was doing; the next start downloads and installs the update normally.
TEST_F(atualizacao, FecharAJanelaDuranteODownloadEncerraEONovoInicioAtualiza) {
  anunciar(sha256Hex(novo_));
  standin_->definir("/downloads/novo", standin::lenta(novo_, 64 * 1024, std::chrono::milliseconds(100)));
  auto& primeiro = iniciarLauncher();
  ASSERT_GT(primeiro.pid(), 0) << primeiro.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  ASSERT_TRUE(esperarAte([&] { return fs::exists(comSufixo(".new")); })) << "o download não começou a gravar";

  partida fechar{.exe = BRASAFORTE_FECHAR_JANELA, .argumentos = {"Brasaforte"}, .ambiente = {}, .pasta = "/", .saida = {}};
  processos_.push_back(std::make_unique<processoLauncher>(fechar));
  EXPECT_EQ(processos_.back()->esperarSaida(), 0) << "nenhuma janela Brasaforte para fechar";
  const auto status = primeiro.esperarSaida();
  ASSERT_TRUE(status) << "o launcher não terminou ao fechar a janela\n" << lerArquivo(saida_);
  EXPECT_EQ(*status, 0) << lerArquivo(saida_);
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));

  standin_->remover("/downloads/novo");  // the folder's file again, at full speed
  auto& segundo = iniciarLauncher();
  ASSERT_GT(segundo.pid(), 0) << segundo.erroAoIniciar();
  ASSERT_TRUE(esperarAte([&] { return lerArquivo(exe_) == novo_; })) << "o novo início não atualizou\n" << diagnostico();
  EXPECT_EQ(segundo.esperarSaida(), 0);
}

}  // namespace
}  // namespace brasaforte::e2e
