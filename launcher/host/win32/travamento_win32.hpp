// A page whose render process stops responding (a game stuck in a loop). The runtime reports it as a
// process failure every few seconds while the page hangs, and shows nothing itself; after a few reports
// in a row the player is asked, as browsers do, "A página não responde. Aguardar ou recarregar?".
// Waiting starts a new count; reloading loads the page again. Touches the view (Reload) and asks from
// the window's dispatch queue. Internal to the Windows host.
#pragma once

#include <windows.h>

#include <memory>

#include "com_win32.hpp"
#include "despacho_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class paginaTravada {
 public:
  // `dono` owns the question box; `fila` runs it.
  paginaTravada(HWND dono, std::shared_ptr<filaDespacho> fila, ICoreWebView2* vista);
  paginaTravada(const paginaTravada&) = delete;
  paginaTravada& operator=(const paginaTravada&) = delete;

  void relatar();  // one report that the page's render process does not respond
  void recomecar();  // the page's render process was replaced: a new count

 private:
  struct estado {
    comPtr<ICoreWebView2> vista;
    int relatos = 0;
    ULONGLONG ultimo = 0;  // GetTickCount64 of the last report
    bool perguntando = false;
  };
  HWND dono_;
  std::shared_ptr<filaDespacho> fila_;
  std::shared_ptr<estado> e_;
};

}  // namespace brasaforte
