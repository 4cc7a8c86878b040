// Signed releases with the real launcher: the demo pair, built with the build's demo key, installs a
// release that the publisher's tool signed with that key, and refuses an unsigned manifest for the same
// file without downloading it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cenario.hpp"
#include "constantes.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

class assinada : public cenario {
 protected:
  void SetUp() override {
    cenario::SetUp();
    if (HasFatalFailure()) return;
    escrever(exe_, lerArquivo(BRASAFORTE_EXE_DEMO));  // keeps the copy's mode (runnable)
    antigo_ = lerArquivo(exe_);
    novo_ = lerArquivo(BRASAFORTE_EXE_DEMO_NOVO);
    ASSERT_FALSE(novo_.empty());
    escrever(site_ / "downloads" / "novo", novo_);
  }
  std::string antigo_, novo_;
};

TEST_F(assinada, SemAssinaturaNadaEBaixado) {
  escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.2", "/downloads/novo", sha256Hex(novo_)));
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json")) << diagnostico();
  const auto [tela, janela, area] = capturarErroNaMensagem();
  ASSERT_TRUE(tela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_GT(pixelsDeErro(*tela, *area), 10) << "a linha de mensagem não mostra o erro em #e88";
  EXPECT_TRUE(requisicoes("/downloads/novo").empty()) << diagnostico();
  EXPECT_TRUE(mesmoConteudo(exe_, antigo_));
  EXPECT_TRUE(launcher.vivo());
}

TEST_F(assinada, AssinadaPelaFerramentaEInstalada) {
  const auto versao = site_ / "launcher" / "linux" / "versao.json";
  const std::string cmd = std::string("'") + BRASAFORTE_ASSINAR + "' manifesto --chave '" + BRASAFORTE_CHAVE_DEMO +
                          "/chave-privada.pem' --versao 1.0.2 --url 'https://" + std::string(dominioOficial) +
                          "/downloads/novo' --plataforma linux --compilacao-de-teste '" + (site_ / "downloads" / "novo").string() + "' >'" + versao.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto& velho = iniciarLauncher();
  ASSERT_GT(velho.pid(), 0) << velho.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/downloads/novo")) << diagnostico();
  ASSERT_TRUE(esperarAte([&] { return lerArquivo(exe_) == novo_; })) << "o executável não foi trocado\n" << diagnostico();
  EXPECT_EQ(velho.esperarSaida(), 0);
}

}  // namespace
}  // namespace brasaforte::e2e
