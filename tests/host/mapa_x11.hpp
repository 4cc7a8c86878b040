// A window unmapped and mapped again from outside GTK, as a window manager minimises and restores it
// (GDK then marks it minimised). Apart from the tests because Xlib's macros clash with gtest's names.
#pragma once

#include <gtk/gtk.h>

namespace brasaforte::teste {

void desmapear(GtkWindow* janela);
void mapear(GtkWindow* janela);

}  // namespace brasaforte::teste
