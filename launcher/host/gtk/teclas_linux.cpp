// The browser keys of one GTK view and its full screen (teclas_linux.hpp). Touches the view, the
// window's full-screen state, place and size, and the find bar through buscaPagina.
//
// Keys reach the page first: WebKit hands back to GTK a key event the page did not consume, which then
// reaches the window's own handler, connected after GTK's; so a game that takes F5 or Ctrl+F for itself
// keeps them, as in a browser. Alt+Left and Alt+Right come before the page (WebKit would take them), and
// so does Ctrl + mouse wheel, which zooms.
#include "teclas_linux.hpp"

#include <gdk/gdkx.h>

#include <array>
#include <utility>

#include "busca_linux.hpp"
#include "glib_ptr_linux.hpp"

namespace brasaforte {

namespace {

// Zoom steps, as browsers offer them.
constexpr std::array<double, 13> niveisZoom{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// No window manager that does full screen (a bare X session, a kiosk, the tests' Xvfb): GTK's request
// then does nothing, and the window is laid over its monitor by hand instead.
bool semTelaCheiaDoGerenciador(GtkWindow* janela) {
  GdkScreen* tela = gtk_window_get_screen(janela);
  return tela && GDK_IS_X11_SCREEN(tela) &&
         !gdk_x11_screen_supports_net_wm_hint(tela, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

}  // namespace

teclasVista::teclasVista(GtkWindow* janela, WebKitWebView* vista, bool confinada, buscaPagina& busca)
    : janela_(janela), vista_(vista), confinada_(confinada), busca_(busca) {
  // Keys the page left alone.
  sinaisJanela_.push_back(g_signal_connect_after(janela_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer eu) -> gboolean {
                                                   return static_cast<teclasVista*>(eu)->tecla(e);
                                                 }),
                                                 this));
  // History keys before the page: WebKit takes Alt+arrows for itself.
  if (!confinada_)
    sinaisJanela_.push_back(g_signal_connect(janela_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer eu) -> gboolean {
                                               return static_cast<teclasVista*>(eu)->teclaDeHistorico(e);
                                             }),
                                             this));
  sinaisJanela_.push_back(g_signal_connect(janela_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer eu) -> gboolean {
                                             auto* n = static_cast<teclasVista*>(eu);
                                             if (!n->antesDaTelaCheia_)
                                               n->telaCheia_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                                             return FALSE;
                                           }),
                                           this));
  sinaisVista_.push_back(g_signal_connect(vista_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer eu) -> gboolean {
                                            return static_cast<teclasVista*>(eu)->rolagem(e);
                                          }),
                                          this));
  if (confinada_) return;
  // Full screen asked by the page: WebKit asks GTK for it; with no window manager to do it, by hand.
  sinaisVista_.push_back(g_signal_connect(vista_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer eu) -> gboolean {
                                            auto* n = static_cast<teclasVista*>(eu);
                                            if (!n->telaCheia_ && semTelaCheiaDoGerenciador(n->janela_)) n->alternarTelaCheia();
                                            return FALSE;
                                          }),
                                          this));
  sinaisVista_.push_back(g_signal_connect(vista_, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer eu) -> gboolean {
                                            auto* n = static_cast<teclasVista*>(eu);
                                            if (n->antesDaTelaCheia_) n->alternarTelaCheia();
                                            return FALSE;
                                          }),
                                          this));
}

teclasVista::~teclasVista() {
  for (auto id : sinaisVista_) g_signal_handler_disconnect(vista_, id);
  for (auto id : sinaisJanela_) g_signal_handler_disconnect(janela_, id);
}

bool teclasVista::tecla(GdkEventKey* e) {
  guint mods = e->state & gtk_accelerator_get_default_mod_mask();
  if (mods & GDK_MOD1_MASK) mods &= ~GDK_META_MASK;  // X11 reports Alt as both
  const bool nada = mods == 0, shift = mods == GDK_SHIFT_MASK, ctrl = mods == GDK_CONTROL_MASK,
             ctrlShift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  switch (gdk_keyval_to_lower(e->keyval)) {
    case GDK_KEY_F5:
      if (nada) webkit_web_view_reload(vista_);
      else if (ctrl || shift) webkit_web_view_reload_bypass_cache(vista_);
      else return false;
      return true;
    case GDK_KEY_r:
      if (ctrl) webkit_web_view_reload(vista_);
      else if (ctrlShift) webkit_web_view_reload_bypass_cache(vista_);
      else return false;
      return true;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      if (!ctrl && !ctrlShift) return false;
      zoom(+1);
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      if (!ctrl && !ctrlShift) return false;
      zoom(-1);
      return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      if (!ctrl) return false;
      zoom(0);
      return true;
    case GDK_KEY_f:
      if (!ctrl) return false;
      busca_.abrir();
      return true;
    case GDK_KEY_g:
      if (!ctrl && !ctrlShift) return false;
      busca_.localizar(ctrlShift);
      return true;
    case GDK_KEY_F3:
      if (!nada && !shift) return false;
      busca_.localizar(shift);
      return true;
    case GDK_KEY_p:
      if (!ctrl) return false;
      imprimir();
      return true;
    case GDK_KEY_Escape:
      if (!nada || !busca_.aberta()) return false;
      busca_.fechar();
      return true;
    default:
      break;
  }
  if (confinada_) return false;
  switch (e->keyval) {
    case GDK_KEY_F11:
      if (!nada) return false;
      alternarTelaCheia();
      return true;
    default:
      return false;
  }
}

bool teclasVista::teclaDeHistorico(GdkEventKey* e) {
  guint mods = e->state & gtk_accelerator_get_default_mod_mask();
  if (mods & GDK_MOD1_MASK) mods &= ~GDK_META_MASK;
  if (mods != GDK_MOD1_MASK) return false;
  switch (e->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      webkit_web_view_go_back(vista_);
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      webkit_web_view_go_forward(vista_);
      return true;
    default:
      return false;
  }
}

bool teclasVista::rolagem(GdkEventScroll* e) {
  if ((e->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return false;
  double dy = 0;
  if (e->direction == GDK_SCROLL_UP) dy = -1;
  else if (e->direction == GDK_SCROLL_DOWN) dy = 1;
  else if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y;
  if (dy < 0) zoom(+1);
  else if (dy > 0) zoom(-1);
  return true;  // sideways or still: no zoom, and no scrolling either while Ctrl is down
}

void teclasVista::zoom(int passo) {
  const double atual = webkit_web_view_get_zoom_level(vista_);
  double novo = 1.0;
  if (passo > 0) {
    novo = niveisZoom.back();
    for (double n : niveisZoom)
      if (n > atual + 0.001) {
        novo = n;
        break;
      }
  } else if (passo < 0) {
    novo = niveisZoom.front();
    for (double n : niveisZoom)
      if (n < atual - 0.001) novo = n;
  }
  webkit_web_view_set_zoom_level(vista_, novo);
}

void teclasVista::imprimir() {
  // From the loop, not from inside the key's handling: the dialog runs a loop of its own.
  g_idle_add(+[](gpointer dados) -> gboolean {
               gobj<WebKitWebView> v(WEBKIT_WEB_VIEW(dados));
               GtkWidget* topo = gtk_widget_get_toplevel(GTK_WIDGET(v.get()));
               if (GTK_IS_WINDOW(topo) && gtk_widget_get_visible(topo)) {
                 gobj<WebKitPrintOperation> op(webkit_print_operation_new(v.get()));
                 webkit_print_operation_run_dialog(op.get(), GTK_WINDOW(topo));
               }
               return G_SOURCE_REMOVE;
             },
             g_object_ref(vista_));
}

void teclasVista::alternarTelaCheia() {
  if (telaCheia_) {
    telaCheia_ = false;
    if (auto l = std::exchange(antesDaTelaCheia_, std::nullopt)) {
      gtk_window_move(janela_, l->x, l->y);
      gtk_window_resize(janela_, l->largura, l->altura);
    } else {
      gtk_window_unfullscreen(janela_);
    }
    return;
  }
  if (!semTelaCheiaDoGerenciador(janela_)) {
    gtk_window_fullscreen(janela_);
    return;
  }
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(janela_));
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(janela_));
  GdkMonitor* m = w ? gdk_display_get_monitor_at_window(d, w) : gdk_display_get_monitor(d, 0);
  if (!m) return;
  lugarJanela antes;
  gtk_window_get_position(janela_, &antes.x, &antes.y);
  gtk_window_get_size(janela_, &antes.largura, &antes.altura);
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  antesDaTelaCheia_ = antes;
  telaCheia_ = true;
  gtk_window_move(janela_, g.x, g.y);
  gtk_window_resize(janela_, g.width, g.height);
}

}  // namespace brasaforte
