// The browser behaviour of a GTK window's web view (navegador_linux.hpp).
//
// Keys reach the page first: WebKit hands back to GTK a key event the page did not consume, which then
// reaches the window's own handler, connected after GTK's; so a game that takes F5 or Ctrl+F for itself
// keeps them, as in a browser. Alt+Left and Alt+Right come before the page (WebKit would take them), and
// so does Ctrl + mouse wheel, which zooms.
#include "navegador_linux.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace brasaforte {

// ---- Where a window goes ------------------------------------------------------------------------

namespace {

GdkMonitor* monitorPrincipal(GdkDisplay* d) {
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

int dentro(int pos, int tamanho, int inicio, int extensao) {
  if (tamanho >= extensao) return inicio;
  return std::clamp(pos, inicio, inicio + extensao - tamanho);
}

}  // namespace

lugarJanela encaixarNaTela(lugarJanela l, bool encolher, bool noPrimario) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return l;
  GdkMonitor* m = noPrimario ? monitorPrincipal(d) : gdk_display_get_monitor_at_point(d, l.x + l.largura / 2, l.y + l.altura / 2);
  if (!m) return l;
  GdkRectangle a;
  gdk_monitor_get_workarea(m, &a);
  if (encolher) {
    l.largura = std::min(l.largura, a.width);
    l.altura = std::min(l.altura, a.height);
  }
  l.x = dentro(l.x, l.largura, a.x, a.width);
  l.y = dentro(l.y, l.altura, a.y, a.height);
  return l;
}

// GTK_WIN_POS_CENTER picks a monitor by index, not the primary one: the position comes from the primary
// monitor's geometry instead (monitor 0 when the display names none).
lugarJanela centradoNoPrimario(int largura, int altura, bool encolher) {
  lugarJanela l{0, 0, largura, altura};
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? monitorPrincipal(d) : nullptr;
  if (!m) return l;
  GdkRectangle g, a;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &a);
  if (encolher) {
    l.largura = std::min(largura, a.width);
    l.altura = std::min(altura, a.height);
  }
  l.x = g.x + (g.width - l.largura) / 2;
  l.y = g.y + (g.height - l.altura) / 2;
  return encaixarNaTela(l, encolher, true);
}

namespace {

// ---- Texts and small helpers ----------------------------------------------------------------------

// Zoom steps, as browsers offer them.
constexpr std::array<double, 13> niveisZoom{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

std::string textoPedido(const std::string& origem, const std::vector<sessaoNavegacao::permissao>& tipos) {
  using p = sessaoNavegacao::permissao;
  const bool camera = std::ranges::find(tipos, p::camera) != tipos.end();
  const bool microfone = std::ranges::find(tipos, p::microfone) != tipos.end();
  std::string oQue;
  if (camera && microfone) oQue = "usar sua câmera e seu microfone";
  else if (camera) oQue = "usar sua câmera";
  else if (microfone) oQue = "usar seu microfone";
  else if (!tipos.empty() && tipos.front() == p::localizacao) oQue = "saber sua localização";
  else oQue = "mostrar notificações";
  return "O site " + origem + " quer " + oQue + ".";
}

// No window manager that does full screen (a bare X session, a kiosk, the tests' Xvfb): GTK's request
// then does nothing, and the window is laid over its monitor by hand instead.
bool semTelaCheiaDoGerenciador(GtkWindow* janela) {
  GdkScreen* tela = gtk_window_get_screen(janela);
  return tela && GDK_IS_X11_SCREEN(tela) &&
         !gdk_x11_screen_supports_net_wm_hint(tela, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

GtkWidget* botao(const char* rotulo, GCallback clique, gpointer dados) {
  GtkWidget* b = gtk_button_new_with_label(rotulo);
  g_signal_connect_swapped(b, "clicked", clique, dados);
  return b;
}

}  // namespace

std::string origemDaPagina(const char* uri) {
  if (!uri) return {};
  WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(uri);
  if (!o) return {};
  textoG texto(webkit_security_origin_to_string(o));
  webkit_security_origin_unref(o);
  return texto ? std::string(texto.get()) : std::string();
}

// ---- The session: permission answers and pop-ups ---------------------------------------------------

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

std::optional<bool> sessaoNavegacao::decisao(const std::string& origem, permissao p) const {
  const auto d = decisoes_.find({origem, p});
  if (d == decisoes_.end()) return std::nullopt;
  return d->second;
}

void sessaoNavegacao::decidir(const std::string& origem, permissao p, bool permitida) {
  decisoes_[{origem, p}] = permitida;
}

WebKitWebView* sessaoNavegacao::abrirPopup(WebKitWebView* abridor, const modoNavegacao& modo) {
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
  p->nav = std::make_unique<navegacao>(GTK_WINDOW(p->janela), GTK_OVERLAY(sobre), p->vista, modo, this);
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

// ---- One view's behaviour --------------------------------------------------------------------------

navegacao::navegacao(GtkWindow* janela, GtkOverlay* sobre, WebKitWebView* vista, modoNavegacao modo,
                     sessaoNavegacao* sessao)
    : janela_(janela), vista_(vista), modo_(modo), sessao_(sessao) {
  // The bars' column at the top of the page: the permission question over the find bar.
  topo_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(topo_, GTK_ALIGN_START);

  barraPermissao_ = gtk_info_bar_new_with_buttons("Permitir", GTK_RESPONSE_ACCEPT, "Negar", GTK_RESPONSE_REJECT, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(barraPermissao_), GTK_MESSAGE_QUESTION);
  textoPermissao_ = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(textoPermissao_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(textoPermissao_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(barraPermissao_))), textoPermissao_);
  g_signal_connect(barraPermissao_, "response", G_CALLBACK(+[](GtkInfoBar*, gint r, gpointer eu) {
                     static_cast<navegacao*>(eu)->responderPedido(r == GTK_RESPONSE_ACCEPT);
                   }),
                   this);
  gtk_widget_set_no_show_all(barraPermissao_, TRUE);
  gtk_widget_show(textoPermissao_);
  gtk_box_pack_start(GTK_BOX(topo_), barraPermissao_, FALSE, FALSE, 0);

  barraLocalizar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(barraLocalizar_, "localizar");
  gtk_widget_set_halign(barraLocalizar_, GTK_ALIGN_END);
  gtk_widget_set_margin_end(barraLocalizar_, 16);
  {
    gobj<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(),
                                    "#localizar{background-color:@theme_bg_color;padding:6px;"
                                    "border:1px solid @borders;border-top:none;border-radius:0 0 6px 6px}",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(barraLocalizar_), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  campoLocalizar_ = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(campoLocalizar_), "Localizar na página");
  gtk_entry_set_width_chars(GTK_ENTRY(campoLocalizar_), 24);
  resultadoLocalizar_ = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(barraLocalizar_), gtk_label_new("Localizar:"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barraLocalizar_), campoLocalizar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barraLocalizar_),
                     botao("Anterior", G_CALLBACK(+[](navegacao* eu) { eu->localizar(true); }), this), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barraLocalizar_),
                     botao("Próxima", G_CALLBACK(+[](navegacao* eu) { eu->localizar(false); }), this), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barraLocalizar_), resultadoLocalizar_, FALSE, FALSE, 0);
  GtkWidget* fechar = botao("Fechar", G_CALLBACK(+[](navegacao* eu) { eu->fecharLocalizar(); }), this);
  gtk_box_pack_start(GTK_BOX(barraLocalizar_), fechar, FALSE, FALSE, 0);
  gtk_widget_show_all(barraLocalizar_);
  gtk_widget_hide(barraLocalizar_);
  gtk_widget_set_no_show_all(barraLocalizar_, TRUE);
  gtk_box_pack_start(GTK_BOX(topo_), barraLocalizar_, FALSE, FALSE, 0);
  gtk_widget_show(topo_);
  gtk_overlay_add_overlay(sobre, topo_);
  gtk_overlay_set_overlay_pass_through(sobre, topo_, TRUE);  // the page under an empty column gets the pointer

  g_signal_connect(campoLocalizar_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer eu) {
                     static_cast<navegacao*>(eu)->localizar(false);
                   }),
                   this);
  g_signal_connect(campoLocalizar_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer dados) -> gboolean {
                     auto* eu = static_cast<navegacao*>(dados);
                     const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
                     switch (e->keyval) {
                       case GDK_KEY_Return:
                       case GDK_KEY_KP_Enter:
                       case GDK_KEY_ISO_Enter:
                         if (mods != 0 && mods != GDK_SHIFT_MASK) return FALSE;
                         eu->localizar(mods == GDK_SHIFT_MASK);
                         return TRUE;
                       case GDK_KEY_Escape:
                         eu->fecharLocalizar();
                         return TRUE;
                       default:
                         return FALSE;
                     }
                   }),
                   this);

  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  sinalLocalizador_ = g_signal_connect(fc, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint n, gpointer eu) {
                                         const std::string t = n == 0   ? std::string("Nenhum resultado")
                                                               : n == 1 ? std::string("1 resultado")
                                                                        : std::to_string(n) + " resultados";
                                         gtk_label_set_text(GTK_LABEL(static_cast<navegacao*>(eu)->resultadoLocalizar_), t.c_str());
                                       }),
                                       this);
  g_signal_connect(fc, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer eu) {
                     gtk_label_set_text(GTK_LABEL(static_cast<navegacao*>(eu)->resultadoLocalizar_), "Nenhum resultado");
                   }),
                   this);

  // Keys the page left alone.
  sinaisJanela_.push_back(g_signal_connect_after(janela_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer eu) -> gboolean {
                                                   return static_cast<navegacao*>(eu)->tecla(e);
                                                 }),
                                                 this));
  // History keys before the page: WebKit takes Alt+arrows for itself.
  if (!modo_.confinada)
    sinaisJanela_.push_back(g_signal_connect(janela_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer eu) -> gboolean {
                                               return static_cast<navegacao*>(eu)->teclaDeHistorico(e);
                                             }),
                                             this));
  sinaisJanela_.push_back(g_signal_connect(janela_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer eu) -> gboolean {
                                             auto* n = static_cast<navegacao*>(eu);
                                             if (!n->antesDaTelaCheia_)
                                               n->telaCheia_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                                             return FALSE;
                                           }),
                                           this));
  sinaisVista_.push_back(g_signal_connect(vista_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer eu) -> gboolean {
                                            return static_cast<navegacao*>(eu)->rolagem(e);
                                          }),
                                          this));
  if (!modo_.menuDeContexto)
    sinaisVista_.push_back(g_signal_connect(
        vista_, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
          return TRUE;
        }),
        nullptr));
  sinaisVista_.push_back(g_signal_connect(vista_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer eu) -> gboolean {
                                            return static_cast<navegacao*>(eu)->pedirPermissao(r);
                                          }),
                                          this));
  sinaisVista_.push_back(g_signal_connect(vista_, "query-permission-state", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionStateQuery* q, gpointer eu) -> gboolean {
                                            return static_cast<navegacao*>(eu)->consultarPermissao(q);
                                          }),
                                          this));
  // A question about a page that is gone goes with it.
  sinaisVista_.push_back(g_signal_connect(vista_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer eu) {
                                            if (e == WEBKIT_LOAD_COMMITTED) static_cast<navegacao*>(eu)->descartarPedidos();
                                          }),
                                          this));
  if (modo_.confinada) return;

  // Pop-ups as Chromium (and so WebView2) allows them: only from a user gesture, and one per gesture;
  // the press that makes the gesture reaches these handlers before WebKit hears of it.
  const auto gesto = +[](GtkWidget*, GdkEvent* e, gpointer eu) -> gboolean {
    if (e->type == GDK_BUTTON_PRESS || (e->type == GDK_KEY_PRESS && !e->key.is_modifier))
      static_cast<navegacao*>(eu)->gestoLivre_ = true;
    return FALSE;
  };
  sinaisVista_.push_back(g_signal_connect(vista_, "button-press-event", G_CALLBACK(gesto), this));
  sinaisVista_.push_back(g_signal_connect(vista_, "key-press-event", G_CALLBACK(gesto), this));
  sinaisVista_.push_back(g_signal_connect(vista_, "create", G_CALLBACK(+[](WebKitWebView* v, WebKitNavigationAction* acao, gpointer dados) -> GtkWidget* {
                                            auto* eu = static_cast<navegacao*>(dados);
                                            // Refused: window.open gives the page null.
                                            if (!webkit_navigation_action_is_user_gesture(acao) || !eu->gestoLivre_)
                                              return nullptr;
                                            eu->gestoLivre_ = false;
                                            modoNavegacao m;
                                            m.menuDeContexto = eu->modo_.menuDeContexto;
                                            return GTK_WIDGET(eu->sessao_->abrirPopup(v, m));
                                          }),
                                          this));
  // Full screen asked by the page: WebKit asks GTK for it; with no window manager to do it, by hand.
  sinaisVista_.push_back(g_signal_connect(vista_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer eu) -> gboolean {
                                            auto* n = static_cast<navegacao*>(eu);
                                            if (!n->telaCheia_ && semTelaCheiaDoGerenciador(n->janela_)) n->alternarTelaCheia();
                                            return FALSE;
                                          }),
                                          this));
  sinaisVista_.push_back(g_signal_connect(vista_, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer eu) -> gboolean {
                                            auto* n = static_cast<navegacao*>(eu);
                                            if (n->antesDaTelaCheia_) n->alternarTelaCheia();
                                            return FALSE;
                                          }),
                                          this));
}

navegacao::~navegacao() {
  for (auto id : sinaisVista_) g_signal_handler_disconnect(vista_, id);
  for (auto id : sinaisJanela_) g_signal_handler_disconnect(janela_, id);
  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  g_signal_handler_disconnect(fc, sinalLocalizador_);
  g_signal_handlers_disconnect_by_data(fc, this);
  pedidos_.clear();  // unanswered requests are denied as their last reference goes
}

bool navegacao::tecla(GdkEventKey* e) {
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
      abrirLocalizar();
      return true;
    case GDK_KEY_g:
      if (!ctrl && !ctrlShift) return false;
      localizar(ctrlShift);
      return true;
    case GDK_KEY_F3:
      if (!nada && !shift) return false;
      localizar(shift);
      return true;
    case GDK_KEY_p:
      if (!ctrl) return false;
      imprimir();
      return true;
    case GDK_KEY_Escape:
      if (!nada || !gtk_widget_get_visible(barraLocalizar_)) return false;
      fecharLocalizar();
      return true;
    default:
      break;
  }
  if (modo_.confinada) return false;
  switch (e->keyval) {
    case GDK_KEY_F11:
      if (!nada) return false;
      alternarTelaCheia();
      return true;
    default:
      return false;
  }
}

bool navegacao::teclaDeHistorico(GdkEventKey* e) {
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

bool navegacao::rolagem(GdkEventScroll* e) {
  if ((e->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return false;
  double dy = 0;
  if (e->direction == GDK_SCROLL_UP) dy = -1;
  else if (e->direction == GDK_SCROLL_DOWN) dy = 1;
  else if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y;
  if (dy < 0) zoom(+1);
  else if (dy > 0) zoom(-1);
  return true;  // sideways or still: no zoom, and no scrolling either while Ctrl is down
}

void navegacao::zoom(int passo) {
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

void navegacao::abrirLocalizar() {
  gtk_widget_show(barraLocalizar_);
  gtk_widget_grab_focus(campoLocalizar_);  // selects what was searched last, to type over it
  if (gtk_entry_get_text_length(GTK_ENTRY(campoLocalizar_)) > 0) localizar(false);
}

void navegacao::fecharLocalizar() {
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(vista_));
  gtk_label_set_text(GTK_LABEL(resultadoLocalizar_), "");
  gtk_widget_hide(barraLocalizar_);
  gtk_widget_grab_focus(GTK_WIDGET(vista_));
}

void navegacao::localizar(bool paraTras) {
  if (!gtk_widget_get_visible(barraLocalizar_)) {
    abrirLocalizar();
    return;
  }
  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  const char* texto = gtk_entry_get_text(GTK_ENTRY(campoLocalizar_));
  if (!texto || !*texto) {
    webkit_find_controller_search_finish(fc);
    gtk_label_set_text(GTK_LABEL(resultadoLocalizar_), "");
    return;
  }
  const char* anterior = webkit_find_controller_get_search_text(fc);
  if (anterior && std::string_view(anterior) == texto) {
    if (paraTras) webkit_find_controller_search_previous(fc);
    else webkit_find_controller_search_next(fc);
    return;
  }
  guint opcoes = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (paraTras) opcoes |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  webkit_find_controller_search(fc, texto, opcoes, G_MAXUINT);
  webkit_find_controller_count_matches(fc, texto, opcoes, G_MAXUINT);
}

void navegacao::imprimir() {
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

void navegacao::alternarTelaCheia() {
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

// ---- Permissions -----------------------------------------------------------------------------------

bool navegacao::pedirPermissao(WebKitPermissionRequest* r) {
  using p = sessaoNavegacao::permissao;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(r)) {
    if (modo_.confinada) webkit_permission_request_deny(r);
    else webkit_permission_request_allow(r);  // a game's mouse look; Escape gives the pointer back
    return true;
  }
  const std::string origem = origemDaPagina(webkit_web_view_get_uri(vista_));
  if (modo_.confinada || origem.empty()) {
    webkit_permission_request_deny(r);
    return true;
  }
  std::vector<p> tipos;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) {
    tipos = {p::notificacoes};
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(r)) {
    tipos = {p::localizacao};
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) {
    auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(r);
    if (webkit_user_media_permission_is_for_display_device(m)) {  // sharing the screen: never asked for here
      webkit_permission_request_deny(r);
      return true;
    }
    if (webkit_user_media_permission_is_for_video_device(m)) tipos.push_back(p::camera);
    if (webkit_user_media_permission_is_for_audio_device(m)) tipos.push_back(p::microfone);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(r)) {
    // The names of the devices: only to a page that may already use one of them.
    if (sessao_->decisao(origem, p::camera).value_or(false) || sessao_->decisao(origem, p::microfone).value_or(false))
      webkit_permission_request_allow(r);
    else
      webkit_permission_request_deny(r);
    return true;
  } else {
    return false;  // WebKit's own answer
  }
  if (tipos.empty()) {
    webkit_permission_request_deny(r);
    return true;
  }
  bool todasDecididas = true, todasPermitidas = true;
  for (auto t : tipos) {
    const auto d = sessao_->decisao(origem, t);
    todasDecididas = todasDecididas && d.has_value();
    todasPermitidas = todasPermitidas && d.value_or(false);
    if (d && !*d) {  // one refused is enough
      webkit_permission_request_deny(r);
      return true;
    }
  }
  if (todasDecididas) {
    if (todasPermitidas) webkit_permission_request_allow(r);
    else webkit_permission_request_deny(r);
    return true;
  }
  pedidos_.push_back({gobj<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(r))), origem, tipos});
  if (pedidos_.size() == 1) mostrarProximoPedido();
  return true;
}

bool navegacao::consultarPermissao(WebKitPermissionStateQuery* q) {
  using p = sessaoNavegacao::permissao;
  if (modo_.confinada) {
    webkit_permission_state_query_finish(q, WEBKIT_PERMISSION_STATE_DENIED);
    return true;
  }
  const std::string nome = webkit_permission_state_query_get_name(q);
  std::optional<p> tipo;
  if (nome == "notifications") tipo = p::notificacoes;
  else if (nome == "geolocation") tipo = p::localizacao;
  else if (nome == "camera") tipo = p::camera;
  else if (nome == "microphone") tipo = p::microfone;
  if (!tipo) return false;
  textoG origem(webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(q)));
  const auto d = origem ? sessao_->decisao(origem.get(), *tipo) : std::nullopt;
  webkit_permission_state_query_finish(q, !d ? WEBKIT_PERMISSION_STATE_PROMPT
                                             : *d ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return true;
}

void navegacao::mostrarProximoPedido() {
  // Requests answered meanwhile by an answer to another one of the same kind are settled at once.
  while (!pedidos_.empty()) {
    auto& f = pedidos_.front();
    bool decidida = true, negada = false;
    for (auto t : f.tipos) {
      const auto d = sessao_->decisao(f.origem, t);
      if (!d) decidida = false;
      else if (!*d) negada = true;
    }
    if (!negada && !decidida) break;
    if (negada) webkit_permission_request_deny(f.requisicao.get());
    else webkit_permission_request_allow(f.requisicao.get());
    pedidos_.pop_front();
  }
  if (pedidos_.empty()) {
    gtk_widget_hide(barraPermissao_);
    return;
  }
  gtk_label_set_text(GTK_LABEL(textoPermissao_), textoPedido(pedidos_.front().origem, pedidos_.front().tipos).c_str());
  gtk_widget_show(barraPermissao_);
}

void navegacao::responderPedido(bool permitir) {
  if (pedidos_.empty()) return;
  auto f = std::move(pedidos_.front());
  pedidos_.pop_front();
  for (auto t : f.tipos) sessao_->decidir(f.origem, t, permitir);
  if (permitir) webkit_permission_request_allow(f.requisicao.get());
  else webkit_permission_request_deny(f.requisicao.get());
  mostrarProximoPedido();
}

void navegacao::descartarPedidos() {
  for (auto& f : pedidos_) webkit_permission_request_deny(f.requisicao.get());
  pedidos_.clear();
  gtk_widget_hide(barraPermissao_);
}

}  // namespace brasaforte
