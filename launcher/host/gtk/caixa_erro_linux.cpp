// The error box on GTK 3 (caixa_erro.hpp): a GtkMessageDialog, or standard error with no display.
#include "caixa_erro.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace brasaforte {

void caixaErro(std::string_view texto) {
  const std::string t(texto);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s\n", t.c_str());
    std::fflush(stderr);
    return;
  }
  // "%s": the text is shown as it is, never read as a format.
  GtkWidget* caixa =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", t.c_str());
  gtk_window_set_title(GTK_WINDOW(caixa), "Brasaforte");
  gtk_window_set_position(GTK_WINDOW(caixa), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(caixa));
  gtk_widget_destroy(caixa);
}

}  // namespace brasaforte
