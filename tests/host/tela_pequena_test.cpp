// On a screen smaller than a window (a 1366 × 768 laptop; ambiente.sh --tela 1366x768): the window
// starts inside the monitor's work area, the resizable game window cut to it, the launcher's fixed one
// at its own size.
#include <gtest/gtest.h>

#include "apoio.hpp"

namespace brasaforte {
namespace {

struct caso {
  const char* nome;
  int largura, altura;
  restricao r;
  int x, y, larguraFinal, alturaFinal;  // where it must be, and its client size
};

TEST(TelaPequena, JanelaQueNaoCabeFicaDentroDaAreaDeTrabalhoESoAJanelaRedimensionavelEncolhe) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  ASSERT_EQ(area.width, 1366) << "rode com ambiente.sh --tela 1366x768";
  ASSERT_EQ(area.height, 768);
  teste::servidorPaginas servidor;
  servidor.pagina("/", "<script>onload = () => requestAnimationFrame(() =>"
                       " document.title = 'fim:' + innerWidth + 'x' + innerHeight);</script>");
  const caso casos[] = {
      {"jogo", 1280, 780, restricao::nenhuma, 43, 0, 1280, 768},
      {"launcher", 1000, 640, restricao::fixa, 183, 64, 1000, 640},
      {"fixa maior que a tela", 1400, 800, restricao::fixa, 0, 0, 1400, 800},
      {"redimensionável maior que a tela", 1600, 900, restricao::nenhuma, 0, 0, 1366, 768},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria perfil;
    ajustesJanela a;
    a.largura = c.largura;
    a.altura = c.altura;
    a.perfil = perfil.caminho();
    auto w = janela::criar(a);
    ASSERT_TRUE(w) << w.error();
    (*w)->tamanho(c.largura, c.altura, c.r);
    (*w)->navegar(servidor.origem() + "/");
    EXPECT_EQ(teste::esperarTitulo(**w), std::to_string(c.larguraFinal) + "x" + std::to_string(c.alturaFinal));
    GtkWindow* j = teste::janelaAberta();
    ASSERT_TRUE(j);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(j)), &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(teste::vistaAberta())), c.larguraFinal);
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(teste::vistaAberta())), c.alturaFinal);
    EXPECT_EQ(gtk_window_get_resizable(j), c.r != restricao::fixa);
  }
}

}  // namespace
}  // namespace brasaforte
