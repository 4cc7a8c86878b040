// Start-up of the real launcher: what it asks the site for and in which order, what it tidies beside
// the executable, its data folder, and the painted page.
#include <gtest/gtest.h>

#include <algorithm>

#include "cenario.hpp"
#include "constantes.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;

using inicio = cenario;

// The port is optional because 443 is the HTTPS default: the bare domain and the domain with
// ":443" both pass, while any other port or host fails.
bool hostOficialDaRequisicao(const standin::requisicao& r) {
  const std::string d(dominioOficial);
  return r.host == d || r.host == d + ":443";
}

TEST_F(inicio, PedeConfigNoticiasEVersaoNessaOrdemPeloProxy) {
  // += extends the file name itself, giving "brasaforte.old" beside the executable, where / would
  // name a child of it. The file must exist before the launcher starts.
  auto velho = exe_;
  velho += ".old";
  escrever(velho, "executável anterior");

  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  // The manifest is the last of the three expected requests, so once it is seen the earlier two
  // should already be recorded.
  ASSERT_TRUE(esperarRequisicao("/launcher/linux/versao.json")) << "o manifesto não foi pedido\n" << lerArquivo(saida_);

  const std::vector<std::string> esperados = {"/launcher/config.json", "/noticias.json", "/launcher/linux/versao.json"};
  std::vector<std::string> vistos;
  // Only a path's first appearance counts for the order: config, news, config, manifest still
  // yields the three in order. Repeats are still checked for method, proxy and host.
  for (const auto& r : standin_->requisicoes()) {
    if (std::ranges::find(esperados, r.caminho) == esperados.end()) continue;
    SCOPED_TRACE(r.caminho);
    EXPECT_EQ(r.metodo, "GET");
    EXPECT_TRUE(r.viaProxy);
    EXPECT_TRUE(r.https);
    EXPECT_TRUE(hostOficialDaRequisicao(r)) << r.host;
    if (std::ranges::find(vistos, r.caminho) == vistos.end()) vistos.push_back(r.caminho);
  }
  EXPECT_EQ(vistos, esperados);

  EXPECT_FALSE(fs::exists(velho)) << "o .old deixado por uma atualização continua ao lado do executável";
  EXPECT_TRUE(esperarAte([&] { return fs::is_directory(dados_ / "Brasaforte" / "webview"); }));
  EXPECT_TRUE(launcher.vivo());
}

TEST_F(inicio, PintaAsNoticiasSemMensagemDeErro) {
  auto& launcher = iniciarLauncher();
  ASSERT_GT(launcher.pid(), 0) << launcher.erroAoIniciar();
  ASSERT_TRUE(esperarRequisicao("/noticias.json")) << lerArquivo(saida_);

  // Served is not yet painted: look again until the cards' accent bars are on screen.
  retangulo janela{};
  // The lambda refreshes janela for each screenshot, so it matches the one returned. That one may
  // come from a timeout, hence the count is asserted again below.
  auto tela = capturarAte("noticias", [&](const imagem& t) {
    janela = janelaLauncherNaTela(t);
    return pixelsDeCartao(t, janela) > 50;
  });
  ASSERT_TRUE(tela);
  ASSERT_GT(pixelsDeCartao(*tela, janela), 50) << "as notícias não apareceram na tela";

  struct {
    const char* nome;
    cor c;
    int tolerancia;
  } paleta[] = {
      {"--sangue2 (botão JOGAR, barra dos cartões)", corSangue2, 12},
      {"--ouro (borda do botão, texto dos links)", corOuro, 12},
      {"--ouro2 (título, manchetes)", corOuro2, 16},
      {"--pedra (botões de link)", corPedra, 4},
  };
  for (const auto& p : paleta) {
    SCOPED_TRACE(p.nome);
    EXPECT_GT(tela->contar(janela, p.c, p.tolerancia), 20);
  }

  // A last red button row at y = 500 gives a box 280 px wide and 64 px high starting at y = 504.
  // Without a button there is no box to count in.
  const auto area = areaDaMensagem(*tela, janela);
  ASSERT_TRUE(area) << "o botão JOGAR não foi encontrado na tela";
  EXPECT_EQ(pixelsDeErro(*tela, *area), 0);
  EXPECT_TRUE(launcher.vivo());
}

}  // namespace
}  // namespace brasaforte::e2e
