// Pop-up windows of the game window's GTK view, as Chromium (and so WebView2) allows them: only from a
// user gesture, and one per gesture, however many windows the page's handler asks for; a refused one
// gives the page null. The pop-up itself is made and placed by sessaoNavegacao::abrirPopup
// (popups_linux.cpp). Touches the view's gesture and "create" signals only. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace brasaforte {

class sessaoNavegacao;

class gestosPopup {
 public:
  // The view and the session must outlive this object.
  gestosPopup(WebKitWebView* vista, sessaoNavegacao* sessao);
  ~gestosPopup();
  gestosPopup(const gestosPopup&) = delete;
  gestosPopup& operator=(const gestosPopup&) = delete;

 private:
  WebKitWebView* vista_;
  sessaoNavegacao* sessao_;
  std::vector<gulong> sinais_;
  // A press of the player's in the view (button or key) not yet spent on a pop-up.
  bool gestoLivre_ = false;
};

}  // namespace brasaforte
