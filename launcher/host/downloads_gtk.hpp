// The downloads of one window (any frame, any page): saved only inside the player's Downloads folder,
// under a name that replaces nothing (downloads.hpp), with a notice at the foot of the window that says
// where each one went. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "glib_ptr_gtk.hpp"

namespace brasaforte {

class downloadsJanela {
 public:
  // Takes over every download of `contexto` and lays its notice bar over `sobre`, the overlay that holds
  // the view. Both must outlive this object.
  downloadsJanela(WebKitWebContext* contexto, GtkOverlay* sobre);
  ~downloadsJanela();  // downloads still running are cancelled (their unfinished file goes)
  downloadsJanela(const downloadsJanela&) = delete;
  downloadsJanela& operator=(const downloadsJanela&) = delete;

 private:
  struct emCurso {
    gobj<WebKitDownload> download;
    std::string destino;  // "" until a file was reserved
    bool falhou = false;
  };

  void avisar(const std::string& texto);
  void iniciado(WebKitDownload* d);
  bool decidir(WebKitDownload* d, const char* sugerido);
  void falhou(WebKitDownload* d, GError* erro);
  void terminou(WebKitDownload* d);

  WebKitWebContext* contexto_;
  gulong sinal_ = 0;
  GtkWidget* barra_;   // owned by the overlay
  GtkWidget* rotulo_;  // inside the bar
  std::map<WebKitDownload*, emCurso> emCurso_;
};

}  // namespace brasaforte
