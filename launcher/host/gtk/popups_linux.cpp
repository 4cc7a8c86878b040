// Pop-up windows of a GTK view (popups_linux.hpp) and the session that keeps them (navegador_linux.hpp):
// each pop-up is a window of its own over a view related to its opener's, placed where the page asked
// or over the middle of its opener, inside the work area, and gone when the page closes it or the
// player does. Touches the pop-ups' own windows and views and the opener's view; the opener's window is
// only read (title, icon, place).
#include "popups_linux.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "colocacao_linux.hpp"
#include "navegador_linux.hpp"

namespace brasaforte {

struct sessaoNavegacao::popup {
  sessaoNavegacao* sessao = nullptr;
  GtkWidget* janela = nullptr;  // owns the overlay, which owns the view
  WebKitWebView* vista = nullptr;
  lugarJanela abridor;                  // the opener's window when it asked
  std::optional<GdkRectangle> pedido;   // what the page's window features asked for
  gulong sinalPedido = 0;
  std::unique_ptr<navegacao> nav;
  bool fechando = false;

  ~popup() {
    if (sinalPedido) g_signal_handler_disconnect(webkit_web_view_get_window_properties(vista), sinalPedido);
    nav.reset();  // before the window that holds its bars
    if (janela) gtk_widget_destroy(janela);
  }
};

sessaoNavegacao::sessaoNavegacao() = default;
sessaoNavegacao::~sessaoNavegacao() { popups_.clear(); }

WebKitWebView* sessaoNavegacao::abrirPopup(WebKitWebView* abridor) {
  auto p = std::make_unique<popup>();
  popup* eu = p.get();
  p->sessao = this;
  // Related: the same web context (profile, cookies, storage), settings and, where it can, web process;
  // window.opener works.
  p->vista = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(abridor));
  p->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* sobre = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(sobre), GTK_WIDGET(p->vista));
  gtk_container_add(GTK_CONTAINER(p->janela), sobre);

  GtkWidget* topoAbridor = gtk_widget_get_toplevel(GTK_WIDGET(abridor));
  auto* janelaAbridor = GTK_IS_WINDOW(topoAbridor) ? GTK_WINDOW(topoAbridor) : nullptr;
  gtk_window_set_title(GTK_WINDOW(p->janela), janelaAbridor ? gtk_window_get_title(janelaAbridor) : "Brasaforte");
  if (janelaAbridor) {
    if (GdkPixbuf* icone = gtk_window_get_icon(janelaAbridor)) gtk_window_set_icon(GTK_WINDOW(p->janela), icone);
    gtk_window_get_position(janelaAbridor, &p->abridor.x, &p->abridor.y);
  }
  p->abridor.largura = gtk_widget_get_allocated_width(GTK_WIDGET(abridor));
  p->abridor.altura = gtk_widget_get_allocated_height(GTK_WIDGET(abridor));

  // WebKit copies the window features into the new view's properties right after this returns, the
  // geometry first; later it sets a geometry of its own (100 × 100 when the page asked for none). So the
  // first change tells what the page asked for: a size of 0 is none.
  p->sinalPedido = g_signal_connect(
      webkit_web_view_get_window_properties(p->vista), "notify",
      G_CALLBACK(+[](WebKitWindowProperties* props, GParamSpec*, gpointer dados) {
        auto* p = static_cast<popup*>(dados);
        GdkRectangle g;
        webkit_window_properties_get_geometry(props, &g);
        p->pedido = g;
        g_signal_handler_disconnect(props, p->sinalPedido);
        p->sinalPedido = 0;
      }),
      eu);
  g_signal_connect(p->vista, "ready-to-show", G_CALLBACK(+[](WebKitWebView*, gpointer dados) {
                     auto* p = static_cast<popup*>(dados);
                     p->sessao->mostrar(p);
                   }),
                   eu);
  g_signal_connect(p->vista, "close", G_CALLBACK(+[](WebKitWebView*, gpointer dados) {
                     auto* p = static_cast<popup*>(dados);
                     p->sessao->fecharDepois(p);
                   }),
                   eu);
  g_signal_connect(p->janela, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer dados) -> gboolean {
                     auto* p = static_cast<popup*>(dados);
                     p->sessao->fecharDepois(p);
                     return TRUE;
                   }),
                   eu);
  g_signal_connect(p->vista, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer janela) {
                     const char* t = webkit_web_view_get_title(v);
                     if (t && *t) gtk_window_set_title(GTK_WINDOW(janela), t);
                   }),
                   p->janela);
  p->nav = std::make_unique<navegacao>(GTK_WINDOW(p->janela), GTK_OVERLAY(sobre), p->vista, modoNavegacao{}, this);
  popups_.push_back(std::move(p));
  return eu->vista;
}

void sessaoNavegacao::mostrar(popup* p) {
  if (p->fechando || gtk_widget_get_visible(p->janela)) return;
  lugarJanela l = p->abridor;
  if (p->pedido && p->pedido->width > 0 && p->pedido->height > 0) {
    l.largura = p->pedido->width;
    l.altura = p->pedido->height;
  }
  l.largura = std::max(l.largura, 100);
  l.altura = std::max(l.altura, 100);
  if (p->pedido && (p->pedido->x != 0 || p->pedido->y != 0)) {
    l.x = p->pedido->x;
    l.y = p->pedido->y;
  } else {  // over the middle of its opener
    l.x = p->abridor.x + (p->abridor.largura - l.largura) / 2;
    l.y = p->abridor.y + (p->abridor.altura - l.altura) / 2;
  }
  l = encaixarNaTela(l, true);
  gtk_window_set_default_size(GTK_WINDOW(p->janela), l.largura, l.altura);
  gtk_window_move(GTK_WINDOW(p->janela), l.x, l.y);
  gtk_widget_show_all(p->janela);
  gtk_widget_grab_focus(GTK_WIDGET(p->vista));
}

void sessaoNavegacao::fecharDepois(popup* p) {
  if (p->fechando) return;
  p->fechando = true;
  gtk_widget_hide(p->janela);
  // Not from inside the view's own signal: the pop-up goes once the loop is back.
  struct fechar {
    std::weak_ptr<sessaoNavegacao*> sessao;
    popup* p;
  };
  g_idle_add(+[](gpointer dados) -> gboolean {
               std::unique_ptr<fechar> f(static_cast<fechar*>(dados));
               if (auto s = f->sessao.lock())
                 std::erase_if((*s)->popups_, [&](const std::unique_ptr<popup>& q) { return q.get() == f->p; });
               return G_SOURCE_REMOVE;
             },
             new fechar{eu_, p});
}

gestosPopup::gestosPopup(WebKitWebView* vista, sessaoNavegacao* sessao) : vista_(vista), sessao_(sessao) {
  // The press that makes the gesture reaches these handlers before WebKit hears of it.
  const auto gesto = +[](GtkWidget*, GdkEvent* e, gpointer eu) -> gboolean {
    if (e->type == GDK_BUTTON_PRESS || (e->type == GDK_KEY_PRESS && !e->key.is_modifier))
      static_cast<gestosPopup*>(eu)->gestoLivre_ = true;
    return FALSE;
  };
  sinais_.push_back(g_signal_connect(vista_, "button-press-event", G_CALLBACK(gesto), this));
  sinais_.push_back(g_signal_connect(vista_, "key-press-event", G_CALLBACK(gesto), this));
  sinais_.push_back(g_signal_connect(vista_, "create", G_CALLBACK(+[](WebKitWebView* v, WebKitNavigationAction* acao, gpointer dados) -> GtkWidget* {
                                       auto* eu = static_cast<gestosPopup*>(dados);
                                       // Refused: window.open gives the page null.
                                       if (!webkit_navigation_action_is_user_gesture(acao) || !eu->gestoLivre_)
                                         return nullptr;
                                       eu->gestoLivre_ = false;
                                       return GTK_WIDGET(eu->sessao_->abrirPopup(v));
                                     }),
                                     this));
}

gestosPopup::~gestosPopup() {
  for (auto id : sinais_) g_signal_handler_disconnect(vista_, id);
}

}  // namespace brasaforte
