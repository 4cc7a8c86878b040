// The launcher window stepping aside (recolhimento_linux.hpp). X11 tells a covered window by its
// visibility events (only without a compositing window manager, which keeps every window "visible");
// a minimised window by its state, which GDK also sets when something else unmaps the window.
#include "recolhimento_linux.hpp"

namespace brasaforte {

recolhimento::recolhimento(GtkWindow* janela, GtkWidget* conteudo, GtkWidget* vista)
    : janela_(janela), conteudo_(conteudo), vista_(vista) {
  gtk_widget_add_events(GTK_WIDGET(janela_), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
  sinalEstado_ = g_signal_connect(
      janela_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer dados) -> gboolean {
        auto* eu = static_cast<recolhimento*>(dados);
        eu->minimizada_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        eu->atualizar();
        return FALSE;
      }),
      this);
  sinalVisibilidade_ = g_signal_connect(
      janela_, "visibility-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* e, gpointer dados) -> gboolean {
        auto* eu = static_cast<recolhimento*>(dados);
        eu->coberta_ = e->state == GDK_VISIBILITY_FULLY_OBSCURED;
        eu->atualizar();
        return FALSE;
      }),
      this);
}

recolhimento::~recolhimento() {
  g_signal_handler_disconnect(janela_, sinalEstado_);
  g_signal_handler_disconnect(janela_, sinalVisibilidade_);
  minimizada_ = coberta_ = false;
  atualizar();
}

void recolhimento::atualizar() {
  const bool recolher = minimizada_ || coberta_;
  if (recolher == recolhida_) return;
  recolhida_ = recolher;
  if (recolher) {
    // The window's background colour shows meanwhile; the view keeps its page and its process. A window
    // of fixed size takes its child's size: it is held at its own meanwhile, or it would shrink (and,
    // no longer covered, come back, and so on).
    int largura = 0, altura = 0;
    gtk_window_get_size(janela_, &largura, &altura);
    gtk_widget_set_size_request(GTK_WIDGET(janela_), largura, altura);
    g_object_ref(conteudo_);
    gtk_container_remove(GTK_CONTAINER(janela_), conteudo_);
    return;
  }
  gtk_container_add(GTK_CONTAINER(janela_), conteudo_);
  g_object_unref(conteudo_);
  gtk_widget_show(conteudo_);
  gtk_widget_set_size_request(GTK_WIDGET(janela_), -1, -1);
  if (gtk_window_is_active(janela_)) gtk_widget_grab_focus(vista_);
}

}  // namespace brasaforte
