// The launcher window stepping aside while the player is elsewhere (janela.hpp's `enxuta`): when the
// window is minimised or wholly covered by another window (the game's, usually), its view leaves the
// window, so the page counts as hidden and out of any window for the engine: it stops painting, drops
// its backing store, slows its timers, and its web process lets go of what it keeps for pages that are
// shown (a view that is only hidden stays "in a window" for WebKit). Scripts still run meanwhile, so
// an event queued for the page reaches it at once and in order, and a bound call or an update carries
// on. Back in the window, in the same place, as soon as the window is restored or uncovered.
// Internal to the GTK backend; touches the window's child (the overlay holding the view) and the
// window's state and visibility signals.
#pragma once

#include <gtk/gtk.h>

namespace brasaforte {

class recolhimento {
 public:
  recolhimento(GtkWindow* janela, GtkWidget* conteudo, GtkWidget* vista);
  ~recolhimento();  // back in the window if it was out, so that the window owns its child again
  recolhimento(const recolhimento&) = delete;
  recolhimento& operator=(const recolhimento&) = delete;

  bool recolhida() const { return recolhida_; }

 private:
  void atualizar();

  GtkWindow* janela_;
  GtkWidget* conteudo_;  // the window's only child; held by this object while it is out
  GtkWidget* vista_;
  bool minimizada_ = false, coberta_ = false, recolhida_ = false;
  gulong sinalEstado_ = 0, sinalVisibilidade_ = 0;
};

}  // namespace brasaforte
