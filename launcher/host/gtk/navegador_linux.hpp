// The ordinary browser behaviour of a GTK window's web view (janela.hpp): reload, zoom, find and print
// keys, the player's answers to a page's permission requests, and, outside the launcher's confined
// window, pop-up windows, history keys and full screen of the game window. Also where a window goes on
// the screen. Internal to the GTK backend. A page that fails to load shows WebKit's own error page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "glib_ptr_linux.hpp"

namespace brasaforte {

// A window's place on the screen: its top-left corner and its client size, in pixels.
struct lugarJanela {
  int x = 0, y = 0, largura = 0, altura = 0;
};

// `desejado` moved inside the work area of the monitor under its centre (the primary monitor, else
// monitor 0, when `noPrimario`), and, when `encolher`, cut to the work area's size where it is larger.
// A window that still does not fit keeps its top-left at the work area's. Unchanged without a display.
lugarJanela encaixarNaTela(lugarJanela desejado, bool encolher, bool noPrimario = false);

// `largura` × `altura` centred on the primary monitor (monitor 0 when none is primary), then encaixarNaTela.
lugarJanela centradoNoPrimario(int largura, int altura, bool encolher);

// The origin of a URL as the player's answers are kept by site ("https://example.com", a port when not
// the scheme's own); "" for a URL without one (about:blank, data:).
std::string origemDaPagina(const char* uri);

// How a view behaves beyond what every view does.
struct modoNavegacao {
  // The launcher's window: it opens no pop-ups, grants no permission (nor pointer lock), and has no
  // history or full-screen keys. Everything else (reload, zoom, find, print) it keeps.
  bool confinada = false;
  bool menuDeContexto = false;  // developer mode: the default context menu stays
};

class navegacao;

// What a window and the pop-ups it opened share, for the life of the window: the player's answers to
// permission requests (by origin, for the session) and the open pop-ups, which go with it.
class sessaoNavegacao {
 public:
  enum class permissao { notificacoes, localizacao, camera, microfone };

  sessaoNavegacao();
  ~sessaoNavegacao();  // closes every pop-up still open
  sessaoNavegacao(const sessaoNavegacao&) = delete;
  sessaoNavegacao& operator=(const sessaoNavegacao&) = delete;

  std::optional<bool> decisao(const std::string& origem, permissao p) const;
  void decidir(const std::string& origem, permissao p, bool permitida);

  // Creates the view of a pop-up asked for by `abridor` (hidden until the page is ready to show it).
  WebKitWebView* abrirPopup(WebKitWebView* abridor, const modoNavegacao& modo);

 private:
  struct popup;
  void mostrar(popup* p);
  void fecharDepois(popup* p);  // from one of its own signals: removed once the signal is over

  std::map<std::pair<std::string, permissao>, bool> decisoes_;
  std::list<std::unique_ptr<popup>> popups_;
  std::shared_ptr<sessaoNavegacao*> eu_ = std::make_shared<sessaoNavegacao*>(this);  // for work queued on the loop
};

// The behaviour of one view inside one window: `sobre` is the overlay that holds the view, where the
// find and permission bars are laid. All of them, and `sessao`, must outlive this object.
class navegacao {
 public:
  navegacao(GtkWindow* janela, GtkOverlay* sobre, WebKitWebView* vista, modoNavegacao modo, sessaoNavegacao* sessao);
  ~navegacao();
  navegacao(const navegacao&) = delete;
  navegacao& operator=(const navegacao&) = delete;

 private:
  struct pedido {
    gobj<WebKitPermissionRequest> requisicao;
    std::string origem;
    std::vector<sessaoNavegacao::permissao> tipos;
  };

  bool tecla(GdkEventKey* e);             // keys the page left alone
  bool teclaDeHistorico(GdkEventKey* e);  // before the page
  bool rolagem(GdkEventScroll* e);
  void zoom(int passo);  // +1, -1, or 0 for 100 %
  void abrirLocalizar();
  void fecharLocalizar();
  void localizar(bool paraTras);
  void imprimir();
  void alternarTelaCheia();
  bool pedirPermissao(WebKitPermissionRequest* r);
  bool consultarPermissao(WebKitPermissionStateQuery* q);
  void mostrarProximoPedido();
  void responderPedido(bool permitir);
  void descartarPedidos();

  GtkWindow* janela_;
  WebKitWebView* vista_;
  modoNavegacao modo_;
  sessaoNavegacao* sessao_;
  std::vector<gulong> sinaisVista_, sinaisJanela_;
  gulong sinalLocalizador_ = 0;

  GtkWidget* topo_;           // the bars' column at the top of the overlay (owned by the overlay)
  GtkWidget* barraPermissao_;
  GtkWidget* textoPermissao_;
  GtkWidget* barraLocalizar_;
  GtkWidget* campoLocalizar_;
  GtkWidget* resultadoLocalizar_;
  std::deque<pedido> pedidos_;

  // A press of the player's in the view (button or key) not yet spent on a pop-up: a page gets one
  // pop-up per gesture, however many windows its handler asks for.
  bool gestoLivre_ = false;

  bool telaCheia_ = false;
  std::optional<lugarJanela> antesDaTelaCheia_;  // set while full screen was made by hand (no window manager)
};

}  // namespace brasaforte
