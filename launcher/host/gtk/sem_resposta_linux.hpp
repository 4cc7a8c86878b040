// A page that stops responding, in one GTK view: WebKit says its web process is unresponsive (a script
// that never returns, after WebKit's own few seconds), and once that has lasted `esperaPergunta` more
// the player is asked, as browsers ask, in the bars' column: "A página não responde. Aguardar ou
// recarregar?" with "Aguardar" and "Recarregar". Waiting asks again after `esperaNovaPergunta` if the
// page still hangs; reloading ends the hung web process and loads the page again in a new one, in this
// view and in every view of the session that shared the process (a window and its pop-ups). A page that
// answers again takes the question away. Touches its own bar, its timer, the view's web process and the
// session's mark of that reload. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "navegador_linux.hpp"

namespace brasaforte {

// How long a hang that WebKit has reported lasts before the question, and before it comes back after
// the player chose to wait.
inline constexpr std::chrono::milliseconds esperaPergunta{2000};
inline constexpr std::chrono::milliseconds esperaNovaPergunta{10000};

class semRespostaVista {
 public:
  // Packs its bar, hidden, at the end of `topo` (the bars' column over the view). The view, the column
  // and the session must outlive this object.
  semRespostaVista(WebKitWebView* vista, GtkBox* topo, sessaoNavegacao* sessao);
  ~semRespostaVista();
  semRespostaVista(const semRespostaVista&) = delete;
  semRespostaVista& operator=(const semRespostaVista&) = delete;


 private:
  void mudou();                                // the view's responsiveness changed
  void armar(std::chrono::milliseconds apos);  // asks after `apos` unless the page answers first
  void desarmar();
  void perguntar();
  void responder(bool recarregar);

  WebKitWebView* vista_;
  sessaoNavegacao* sessao_;
  GtkWidget* barra_;  // owned by the column
  gulong sinalResposta_ = 0, sinalFim_ = 0;
  guint relogio_ = 0;  // the pending question's timer, 0 when none
};

}  // namespace brasaforte
