// One GTK view's browser behaviour wired together (navegador_linux.hpp): the bars' column at the top of
// the page (the permission question over the find bar and the unresponsive page's question), the behaviours that lay their bars there and
// answer the view's signals, and no context menu. Touches the overlay (the column) and the view's
// "context-menu" signal; the rest is each behaviour's own file.
#include "navegador_linux.hpp"

#include "busca_linux.hpp"
#include "permissoes_linux.hpp"
#include "popups_linux.hpp"
#include "sem_resposta_linux.hpp"
#include "teclas_linux.hpp"

namespace brasaforte {

navegacao::navegacao(GtkWindow* janela, GtkOverlay* sobre, WebKitWebView* vista, modoNavegacao modo,
                     sessaoNavegacao* sessao)
    : vista_(vista), sessao_(sessao) {
  GtkWidget* topo = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);  // owned by the overlay
  gtk_widget_set_valign(topo, GTK_ALIGN_START);
  permissoes_ = std::make_unique<permissoesVista>(vista, GTK_BOX(topo), modo.confinada, sessao);
  busca_ = std::make_unique<buscaPagina>(vista, GTK_BOX(topo));
  semResposta_ = std::make_unique<semRespostaVista>(vista, GTK_BOX(topo), sessao);  // both windows: either page may hang
  gtk_widget_show(topo);
  gtk_overlay_add_overlay(sobre, topo);
  gtk_overlay_set_overlay_pass_through(sobre, topo, TRUE);  // the page under an empty column gets the pointer

  teclas_ = std::make_unique<teclasVista>(janela, vista, modo.confinada, *busca_);
  sinalMenu_ = g_signal_connect(
      vista_, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
        return TRUE;
      }),
      nullptr);
  if (!modo.confinada) gestos_ = std::make_unique<gestosPopup>(vista, sessao);
}

bool navegacao::encerradoParaRecarregar() const { return sessao_->recarregando(); }

navegacao::~navegacao() {
  g_signal_handler_disconnect(vista_, sinalMenu_);
  gestos_.reset();
  semResposta_.reset();
  teclas_.reset();
  busca_.reset();
  permissoes_.reset();  // unanswered requests are denied
}

}  // namespace brasaforte
