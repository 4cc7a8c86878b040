// Asking the player (pergunta_linux.hpp): the site's name from WebKit's security origin, and the
// question bar's widgets.
#include "pergunta_linux.hpp"

#include <webkit2/webkit2.h>

#include "glib_ptr_linux.hpp"

namespace brasaforte {

std::string origemDaPagina(const char* uri) {
  if (!uri) return {};
  WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(uri);
  if (!o) return {};
  textoG texto(webkit_security_origin_to_string(o));
  webkit_security_origin_unref(o);
  return texto ? std::string(texto.get()) : std::string();
}

barraPergunta novaBarraPergunta(GCallback aoResponder, gpointer dados, const char* sim, const char* nao) {
  barraPergunta b;
  b.barra = gtk_info_bar_new_with_buttons(sim, GTK_RESPONSE_ACCEPT, nao, GTK_RESPONSE_REJECT, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(b.barra), GTK_MESSAGE_QUESTION);
  b.texto = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(b.texto), TRUE);
  gtk_label_set_xalign(GTK_LABEL(b.texto), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(b.barra))), b.texto);
  gtk_widget_show(b.texto);  // the bar's own showing does not reach it
  gtk_widget_set_no_show_all(b.barra, TRUE);
  g_signal_connect(b.barra, "response", aoResponder, dados);
  return b;
}

}  // namespace brasaforte
