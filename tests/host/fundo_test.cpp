// No white flash: a window given a background colour shows it from its first frames, while its page is
// still on its way (the site here never answers), in the launcher's window and in the game's alike; a
// window given none is white, as a browser is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "apoio.hpp"
#include "constantes.hpp"
#include "standin.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;


struct rgb {
  int r, g, b;
  bool operator==(const rgb&) const = default;
};

// The colours on the screen at a few points of `w`'s area: its corners' neighbourhood and its middle.
std::vector<rgb> coresNaTela(GtkWidget* w) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  const int largura = gtk_widget_get_allocated_width(w), altura = gtk_widget_get_allocated_height(w);
  GdkPixbuf* p = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, largura, altura);
  std::vector<rgb> cores;
  if (!p) return cores;
  const guchar* px = gdk_pixbuf_get_pixels(p);
  const int passo = gdk_pixbuf_get_rowstride(p), canais = gdk_pixbuf_get_n_channels(p);
  for (auto [px_, py_] : {std::pair{5, 5}, {largura - 6, 5}, {5, altura - 6}, {largura - 6, altura - 6}, {largura / 2, altura / 2}}) {
    const guchar* c = px + py_ * passo + px_ * canais;
    cores.push_back({c[0], c[1], c[2]});
  }
  g_object_unref(p);
  return cores;
}

TEST(Fundo, JanelaPintaACorDeFundoEnquantoAPaginaNaoChega) {
  auto s = standin::site::iniciar({.pasta = {}, .certificados = fs::path(caExtra).parent_path()});
  ASSERT_TRUE(s) << s.error();
  auto& site = **s;
  site.definir("/demora", standin::pendente());
  const std::string origem = "http://127.0.0.1:" + std::to_string(site.portaHttp());
  const struct {
    const char* nome;
    bool confinada;
    std::optional<std::uint32_t> cor;
    bool escura;  // every pixel the page's colour; false: none of them (the light default of GTK or WebKit)
  } casos[] = {
      {"jogo", false, 0x0c0a09, true},
      {"launcher", true, 0x0c0a09, true},
      {"sem cor", false, std::nullopt, false},
  };
  const rgb escura{0x0c, 0x0a, 0x09};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    site.esquecerRequisicoes();
    teste::pastaTemporaria perfil;
    ajustesJanela a;
    a.largura = 400;
    a.altura = 300;
    a.perfil = perfil.caminho();
    a.corFundo = c.cor;
    if (c.confinada) a.origemPermitida = origem;
    auto w = janela::criar(a);
    ASSERT_TRUE(w) << w.error();
    (*w)->tamanho(400, 300, c.confinada ? restricao::fixa : restricao::nenhuma);
    GtkWidget* vista = GTK_WIDGET(teste::vistaAberta());
    int desenhos = 0;
    const gulong sinal = g_signal_connect_after(vista, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                                                  ++*static_cast<int*>(n);
                                                  return FALSE;
                                                }),
                                                &desenhos);
    (*w)->navegar(origem + "/demora");
    // Once drawn while the page is on its way, the view shows the colour (the page never comes: whatever
    // is on the screen is the window's own painting).
    std::vector<rgb> cores;
    const bool pintada = teste::rodarAte([&] {
      if (site.requisicoes().empty() || desenhos < 1) return false;
      cores = coresNaTela(vista);
      return !cores.empty() && std::ranges::all_of(cores, [&](const rgb& cor) { return (cor == escura) == c.escura; });
    });
    EXPECT_TRUE(webkit_web_view_is_loading(WEBKIT_WEB_VIEW(vista)));
    EXPECT_TRUE(pintada);
    for (const auto& cor : cores) EXPECT_EQ(cor == escura, c.escura) << cor.r << "," << cor.g << "," << cor.b;
    g_signal_handler_disconnect(vista, sinal);
  }
}

}  // namespace
}  // namespace brasaforte
