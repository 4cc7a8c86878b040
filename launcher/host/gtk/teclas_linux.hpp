// The browser keys of one GTK view and the full screen they share with the page: F5 / Ctrl+R reload
// (Ctrl+F5, Shift+F5 and Ctrl+Shift+R past the cache), Ctrl+plus/minus/0 and Ctrl + wheel zoom,
// Ctrl+F / Ctrl+G / F3 and Escape for the find bar, Ctrl+P prints; outside the launcher's confined
// window also Alt+Left / Alt+Right through the history and F11 or the page's own request for full
// screen. Touches the view (reload, zoom, history, print), the window's full-screen state and place,
// and the find bar through buscaPagina. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "colocacao_linux.hpp"

namespace brasaforte {

class buscaPagina;

class teclasVista {
 public:
  // The window, the view and the find bar must outlive this object.
  teclasVista(GtkWindow* janela, WebKitWebView* vista, bool confinada, buscaPagina& busca);
  ~teclasVista();
  teclasVista(const teclasVista&) = delete;
  teclasVista& operator=(const teclasVista&) = delete;

 private:
  bool tecla(GdkEventKey* e);             // keys the page left alone
  bool teclaDeHistorico(GdkEventKey* e);  // before the page
  bool rolagem(GdkEventScroll* e);
  void zoom(int passo);  // +1, -1, or 0 for 100 %
  void imprimir();
  void alternarTelaCheia();

  GtkWindow* janela_;
  WebKitWebView* vista_;
  bool confinada_;
  buscaPagina& busca_;
  std::vector<gulong> sinaisVista_, sinaisJanela_;

  bool telaCheia_ = false;
  std::optional<lugarJanela> antesDaTelaCheia_;  // set while full screen was made by hand (no window manager)
};

}  // namespace brasaforte
