// A page's permission requests in one GTK view: notifications, location, camera and microphone ask the
// player in a "Permitir" / "Negar" bar, one question at a time, and the answer holds for that site in
// the window's session (sessaoNavegacao), pop-ups included; the page's permission queries read the same
// answers. The launcher's confined window grants nothing. Touches its own bar, the view's permission
// signals and the session's answers. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <string>
#include <vector>

#include "glib_ptr_linux.hpp"
#include "navegador_linux.hpp"

namespace brasaforte {

class permissoesVista {
 public:
  // Packs its bar, hidden, at the end of `topo` (the bars' column over the view). The view, the column
  // and the session must outlive this object.
  permissoesVista(WebKitWebView* vista, GtkBox* topo, bool confinada, sessaoNavegacao* sessao);
  ~permissoesVista();  // unanswered requests are denied
  permissoesVista(const permissoesVista&) = delete;
  permissoesVista& operator=(const permissoesVista&) = delete;

 private:
  struct pedido {
    gobj<WebKitPermissionRequest> requisicao;
    std::string origem;
    std::vector<sessaoNavegacao::permissao> tipos;
  };

  bool pedir(WebKitPermissionRequest* r);
  bool consultar(WebKitPermissionStateQuery* q);
  void mostrarProximo();
  void responder(bool permitir);
  void descartar();

  WebKitWebView* vista_;
  bool confinada_;
  sessaoNavegacao* sessao_;
  std::vector<gulong> sinais_;
  GtkWidget* barra_;  // owned by the column
  GtkWidget* texto_;
  std::deque<pedido> pedidos_;
};

}  // namespace brasaforte
