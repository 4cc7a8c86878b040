// The question about a page that stops responding (sem_resposta_linux.hpp). Touches only its bar, its
// timer, and the view's web process when the player chooses to reload.
#include "sem_resposta_linux.hpp"

#include "pergunta_linux.hpp"

namespace brasaforte {

semRespostaVista::semRespostaVista(WebKitWebView* vista, GtkBox* topo, sessaoNavegacao* sessao)
    : vista_(vista), sessao_(sessao) {
  const auto pergunta = novaBarraPergunta(G_CALLBACK(+[](GtkInfoBar*, gint r, gpointer eu) {
                                            static_cast<semRespostaVista*>(eu)->responder(r == GTK_RESPONSE_REJECT);
                                          }),
                                          this, "Aguardar", "Recarregar");
  barra_ = pergunta.barra;
  gtk_label_set_text(GTK_LABEL(pergunta.texto), "A página não responde. Aguardar ou recarregar?");
  gtk_box_pack_start(topo, barra_, FALSE, FALSE, 0);
  sinalResposta_ = g_signal_connect(vista_, "notify::is-web-process-responsive",
                                    G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer eu) {
                                      static_cast<semRespostaVista*>(eu)->mudou();
                                    }),
                                    this);
  // The process the session ended for a reload: this view's page comes back in a new one.
  sinalFim_ = g_signal_connect(vista_, "web-process-terminated",
                               G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason motivo, gpointer eu) {
                                 auto* s = static_cast<semRespostaVista*>(eu);
                                 if (motivo != WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !s->sessao_->recarregando()) return;
                                 s->desarmar();
                                 gtk_widget_hide(s->barra_);
                                 webkit_web_view_reload(v);
                               }),
                               this);
}

semRespostaVista::~semRespostaVista() {
  g_signal_handler_disconnect(vista_, sinalResposta_);
  g_signal_handler_disconnect(vista_, sinalFim_);
  desarmar();
}

void semRespostaVista::mudou() {
  if (!webkit_web_view_get_is_web_process_responsive(vista_)) {
    if (!relogio_ && !gtk_widget_get_visible(barra_)) armar(esperaPergunta);
    return;
  }
  // It answers again: the question no longer stands.
  desarmar();
  gtk_widget_hide(barra_);
}

void semRespostaVista::armar(std::chrono::milliseconds apos) {
  desarmar();
  relogio_ = g_timeout_add(static_cast<guint>(apos.count()), +[](gpointer dados) -> gboolean {
    auto* eu = static_cast<semRespostaVista*>(dados);
    eu->relogio_ = 0;
    eu->perguntar();
    return G_SOURCE_REMOVE;
  }, this);
}

void semRespostaVista::desarmar() {
  if (relogio_) g_source_remove(relogio_);
  relogio_ = 0;
}

void semRespostaVista::perguntar() {
  if (webkit_web_view_get_is_web_process_responsive(vista_)) return;
  gtk_widget_show(barra_);
}

void semRespostaVista::responder(bool recarregar) {
  gtk_widget_hide(barra_);
  if (!recarregar) {
    armar(esperaNovaPergunta);
    return;
  }
  desarmar();
  // A hung web process never reads a reload: end it. WebKit reports the end to each view that shared it
  // from inside the call, and each reloads its page in a new process ("web-process-terminated" above).
  sessao_->marcarRecarga(true);
  webkit_web_view_terminate_web_process(vista_);
  sessao_->marcarRecarga(false);
}

}  // namespace brasaforte
