// The launcher's lean window stepping aside while the player is elsewhere: minimised (something unmaps
// it, as a window manager does) or wholly covered by another window, its page is hidden; events queued
// for the page meanwhile reach it in order, and the page is back, at the window's size, once the window
// is restored or uncovered.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "apoio.hpp"
#include "mapa_x11.hpp"

namespace brasaforte {
namespace {

constexpr const char* pagina =
    "<!doctype html><title>pronto:</title><script>\n"
    "var registro = [];\n"
    "function marcar(x) { registro.push(x); document.title = 'fim:' + registro.join(','); }\n"
    "document.addEventListener('visibilitychange', function () { marcar(document.visibilityState); });\n"
    "window.onEvento = function (n) { marcar('e' + n); };\n"
    "</script>";

std::string titulo(WebKitWebView* vista) {
  const char* t = webkit_web_view_get_title(vista);
  return t ? t : "";
}

bool tituloTermina(WebKitWebView* vista, const std::string& fim) {
  return teste::rodarAte([&] {
    const std::string t = titulo(vista);
    return t.size() >= fim.size() && t.compare(t.size() - fim.size(), fim.size(), fim) == 0;
  });
}

// How the window leaves the player's sight, and how it comes back.
struct saida {
  const char* nome;
  void (*sair)(GtkWindow* janela, GtkWidget*& capa);
  void (*voltar)(GtkWindow* janela, GtkWidget*& capa);
};
void PrintTo(const saida& s, std::ostream* o) { *o << s.nome; }

const saida saidas[] = {
    {"minimizada",
     [](GtkWindow* j, GtkWidget*&) { teste::desmapear(j); },
     [](GtkWindow* j, GtkWidget*&) { teste::mapear(j); }},
    {"coberta",
     [](GtkWindow* j, GtkWidget*& capa) {
       // Another program's window over the whole of it, as the game's window is.
       int x = 0, y = 0, largura = 0, altura = 0;
       gtk_window_get_position(j, &x, &y);
       gtk_window_get_size(j, &largura, &altura);
       capa = gtk_window_new(GTK_WINDOW_POPUP);
       gtk_window_move(GTK_WINDOW(capa), x - 20, y - 20);
       gtk_window_set_default_size(GTK_WINDOW(capa), largura + 40, altura + 40);
       gtk_widget_show(capa);
     },
     [](GtkWindow*, GtkWidget*& capa) {
       gtk_widget_destroy(capa);
       capa = nullptr;
     }},
};

class Recolhimento : public ::testing::TestWithParam<saida> {
 protected:
  teste::servidorPaginas servidor;
  teste::pastaTemporaria perfil;
};

TEST_P(Recolhimento, PaginaOcultaRecebeOsEventosEmOrdemEVoltaNoTamanhoDaJanela) {
  servidor.pagina("/", pagina);
  ajustesJanela a;
  a.largura = 1000;
  a.altura = 640;
  a.perfil = perfil.caminho();
  a.cache = modeloCache::documento;
  a.enxuta = true;
  a.origemPermitida = servidor.origem();
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  (*w)->tamanho(1000, 640, restricao::fixa);
  (*w)->navegar(servidor.origem() + "/");
  ASSERT_EQ(teste::esperarTitulo(**w, "pronto:"), " ");
  ASSERT_TRUE(teste::rodarAte([] { return gtk_widget_get_mapped(GTK_WIDGET(teste::vistaAberta())); }));
  GtkWindow* janela = teste::janelaAberta();
  ASSERT_NE(janela, nullptr);
  WebKitWebView* vista = teste::vistaAberta();  // found through the window, where it may not always be

  GtkWidget* capa = nullptr;
  GetParam().sair(janela, capa);
  ASSERT_TRUE(tituloTermina(vista, "hidden")) << titulo(vista);
  // Events queued from another thread while the page is hidden, as `emit` queues them.
  std::thread([&] {
    for (int n = 1; n <= 3; ++n)
      (*w)->despachar([&, n] { (*w)->avaliar("window.onEvento && window.onEvento(" + std::to_string(n) + ")"); });
  }).join();
  ASSERT_TRUE(tituloTermina(vista, "e3")) << titulo(vista);
  int largura = 0, altura = 0;
  gtk_window_get_size(janela, &largura, &altura);
  EXPECT_EQ(largura, 1000);  // a fixed window without its page would shrink to nothing
  EXPECT_EQ(altura, 640);

  GetParam().voltar(janela, capa);
  ASSERT_TRUE(tituloTermina(vista, "visible")) << titulo(vista);
  EXPECT_EQ(titulo(vista), "fim:hidden,e1,e2,e3,visible");
  GtkAllocation area{};
  gtk_widget_get_allocation(GTK_WIDGET(vista), &area);
  EXPECT_EQ(area.width, 1000);
  EXPECT_EQ(area.height, 640);
}

INSTANTIATE_TEST_SUITE_P(Saidas, Recolhimento, ::testing::ValuesIn(saidas),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace brasaforte
