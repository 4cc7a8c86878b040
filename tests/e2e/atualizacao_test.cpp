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
    antigo_ = ler(exe_);
    novo_ = ler(exeTesteNovo());
    ASSERT_FALSE(novo_.empty());
    ASSERT_NE(antigo_, novo_);
    escrever(site_ / "downloads" / "novo", novo_);
  }

  void anunciar(std::string_view sha256) {
    escrever(site_ / "launcher" / "versao.json", manifesto("1.0.2", "/downloads/novo", sha256));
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
    return fs::file_size(exe_, e) == novo_.size() && ler(exe_) == novo_;
  }))
      << "o executável não foi trocado pela versão nova";
  const auto status = velho.esperarSaida();
  ASSERT_TRUE(status) << "o launcher antigo não terminou depois de se atualizar";
  EXPECT_EQ(*status, 0);

  // The restarted launcher is the new one: it asks for the manifest again, from the same path and folder.
  ASSERT_TRUE(esperarRequisicao("/launcher/versao.json", 2)) << "o launcher novo não pediu o manifesto\n" << diagnostico();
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
  EXPECT_EQ(ler(exe_), novo_);
  for (const auto& e : fs::directory_iterator(exe_.parent_path())) {
    SCOPED_TRACE(e.path());
    if (e.path() == comSufixo(".old"))
      EXPECT_EQ(ler(e.path()), antigo_) << ".old não guarda o executável anterior";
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
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << ler(saida_);

  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";

  EXPECT_TRUE(launcher.vivo());
  EXPECT_FALSE(fs::exists(comSufixo(".new")));
  EXPECT_EQ(ler(exe_), antigo_);
  EXPECT_EQ(requisicoes("/downloads/novo").size(), 1u);
  EXPECT_EQ(processosDoExecutavel(exe_), std::vector<pid_t>{launcher.pid()});
}

}  // namespace
}  // namespace brasaforte::e2e
