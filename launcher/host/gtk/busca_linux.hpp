// The find bar of one GTK view (Ctrl+F): a field at the top right of the page that finds as the player
// types, ignoring case and wrapping around, with the number of matches; Enter finds the next, Shift+Enter
// the previous, Escape closes it. Touches its own bar, the view's find controller and the view's focus.
// Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brasaforte {

class buscaPagina {
 public:
  // Packs its bar, hidden, at the end of `topo` (the bars' column over the view). The view and the
  // column must outlive this object.
  buscaPagina(WebKitWebView* vista, GtkBox* topo);
  ~buscaPagina();
  buscaPagina(const buscaPagina&) = delete;
  buscaPagina& operator=(const buscaPagina&) = delete;

  void abrir();                    // shows the bar and finds again what it holds
  void fechar();                   // hides it, clears the highlights, gives the focus back to the page
  void localizar(bool paraTras);   // the next (or previous) match; opens the bar when it is closed
  bool aberta() const;

 private:
  WebKitWebView* vista_;
  GtkWidget* barra_;
  GtkWidget* campo_;
  GtkWidget* resultado_;
  gulong sinalContagem_ = 0;
};

}  // namespace brasaforte
