// A page that stops responding, in one GTK view: WebKit says its web process is unresponsive (a script
// that never returns, after WebKit's own few seconds), and once that has lasted `esperaPergunta` more
// the player is asked, as browsers ask, in the bars' column: "A página não responde. Aguardar ou
// recarregar?" with "Aguardar" and "Recarregar". Waiting asks again after `esperaNovaPergunta` if the
// page still hangs; reloading ends the hung web process and loads the page again in a new one. A page
// that answers again takes the question away. Touches its own bar, its timer and the view's web
// process. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <utility>

namespace brasaforte {

// How long a hang that WebKit has reported lasts before the question, and before it comes back after
// the player chose to wait.
inline constexpr std::chrono::milliseconds esperaPergunta{2000};
inline constexpr std::chrono::milliseconds esperaNovaPergunta{10000};

class semRespostaVista {
 public:
  // Packs its bar, hidden, at the end of `topo` (the bars' column over the view). The view and the
  // column must outlive this object.
  semRespostaVista(WebKitWebView* vista, GtkBox* topo);
  ~semRespostaVista();
  semRespostaVista(const semRespostaVista&) = delete;
  semRespostaVista& operator=(const semRespostaVista&) = delete;

  // True once after this object ended the view's web process for a reload (the view's
  // "web-process-terminated" then is no failure).
  bool encerradoParaRecarregar() { return std::exchange(encerrando_, false); }

 private:
  void mudou();                                // the view's responsiveness changed
  void armar(std::chrono::milliseconds apos);  // asks after `apos` unless the page answers first
  void desarmar();
  void perguntar();
  void responder(bool recarregar);

  WebKitWebView* vista_;
  GtkWidget* barra_;  // owned by the column
  gulong sinal_ = 0;
  guint relogio_ = 0;  // the pending question's timer, 0 when none
  bool encerrando_ = false;
};

}  // namespace brasaforte
