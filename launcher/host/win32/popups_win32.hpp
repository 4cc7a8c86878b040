// New windows asked for by a page in one WebView2 view. The launcher's confined window opens none (its
// page opens links through the bridge). The game window opens a pop-up only for the player's own
// gesture, as a browser does: the runtime opens one for every window.open otherwise, from timers and
// loops included. Touches the view's new-window event only. Internal to the Windows host.
#pragma once

#include <memory>

#include "com_win32.hpp"
#include "inscricao_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class popupsVista {
 public:
  explicit popupsVista(bool confinada) : confinada_(confinada) {}
  popupsVista(const popupsVista&) = delete;
  popupsVista& operator=(const popupsVista&) = delete;

  HRESULT ligar(ICoreWebView2* vista);

 private:
  bool confinada_;
  inscricao sinal_;
};

}  // namespace brasaforte
