// Where a GTK window goes on the screen (colocacao_linux.hpp). Reads the default display's monitors and
// their work areas; touches no window.
#include "colocacao_linux.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace brasaforte {

namespace {

GdkMonitor* monitorPrincipal(GdkDisplay* d) {
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

int dentro(int pos, int tamanho, int inicio, int extensao) {
  if (tamanho >= extensao) return inicio;
  return std::clamp(pos, inicio, inicio + extensao - tamanho);
}

}  // namespace

lugarJanela encaixarNaTela(lugarJanela l, bool encolher, bool noPrimario) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return l;
  GdkMonitor* m = noPrimario ? monitorPrincipal(d) : gdk_display_get_monitor_at_point(d, l.x + l.largura / 2, l.y + l.altura / 2);
  if (!m) return l;
  GdkRectangle a;
  gdk_monitor_get_workarea(m, &a);
  if (encolher) {
    l.largura = std::min(l.largura, a.width);
    l.altura = std::min(l.altura, a.height);
  }
  l.x = dentro(l.x, l.largura, a.x, a.width);
  l.y = dentro(l.y, l.altura, a.y, a.height);
  return l;
}

// GTK_WIN_POS_CENTER picks a monitor by index, not the primary one: the position comes from the primary
// monitor's geometry instead (monitor 0 when the display names none).
lugarJanela centradoNoPrimario(int largura, int altura, bool encolher) {
  lugarJanela l{0, 0, largura, altura};
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? monitorPrincipal(d) : nullptr;
  if (!m) return l;
  GdkRectangle g, a;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &a);
  if (encolher) {
    l.largura = std::min(largura, a.width);
    l.altura = std::min(altura, a.height);
  }
  l.x = g.x + (g.width - l.largura) / 2;
  l.y = g.y + (g.height - l.altura) / 2;
  return encaixarNaTela(l, encolher, true);
}

}  // namespace brasaforte
