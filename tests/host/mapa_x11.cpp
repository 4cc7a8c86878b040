// Unmapping and mapping a window at the X server (mapa_x11.hpp).
#include "mapa_x11.hpp"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace brasaforte::teste {

namespace {
Window xid(GtkWindow* janela) { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(janela))); }
}  // namespace

void desmapear(GtkWindow* janela) {
  XUnmapWindow(gdk_x11_get_default_xdisplay(), xid(janela));
  XFlush(gdk_x11_get_default_xdisplay());
}

void mapear(GtkWindow* janela) {
  XMapWindow(gdk_x11_get_default_xdisplay(), xid(janela));
  XFlush(gdk_x11_get_default_xdisplay());
}

}  // namespace brasaforte::teste
