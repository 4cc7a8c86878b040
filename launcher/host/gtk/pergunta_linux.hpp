// Asking the player, as the permission, download and unresponsive-page questions of a GTK window do: the
// site's name under which an answer is kept, and the bar that asks ("Permitir" / "Negar", or the
// question's own two answers). Makes widgets only; whoever lays the bar owns it. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace brasaforte {

// The origin of a URL as the player's answers are kept by site ("https://example.com", a port when not
// the scheme's own); "" for a URL without one (about:blank, data:).
std::string origemDaPagina(const char* uri);

// A question bar with the buttons `sim` (GTK_RESPONSE_ACCEPT) and `nao` (GTK_RESPONSE_REJECT), "Permitir"
// and "Negar" unless told, and an empty, wrapping text label inside; hidden until shown, and out of reach
// of a parent's show-all. `aoResponder` is connected to its "response" signal with `dados`.
struct barraPergunta {
  GtkWidget* barra;
  GtkWidget* texto;
};
barraPergunta novaBarraPergunta(GCallback aoResponder, gpointer dados, const char* sim = "Permitir",
                                const char* nao = "Negar");

}  // namespace brasaforte
