// The browser keys of the game window's WebView2 view and the full screen they share with the page:
// F11 in and out, and the page's own request for full screen (an element), over the monitor. Keys reach
// the page's own process, not the window: F11 comes as the runtime's accelerator key. Touches the
// controller's key event, the view's full-screen event, and the window's full-screen state and place.
// Internal to the Windows host.
#pragma once

#include <windows.h>

#include <memory>

#include "com_win32.hpp"
#include "inscricao_win32.hpp"
#include "tela_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class teclasVista {
 public:
  // The window and its full-screen state must outlive this object.
  teclasVista(HWND janela, telaCheia& cheia) : janela_(janela), cheia_(cheia) {}
  ~teclasVista() { *vivo_ = false; }
  teclasVista(const teclasVista&) = delete;
  teclasVista& operator=(const teclasVista&) = delete;

  HRESULT ligar(ICoreWebView2Controller* controlador, ICoreWebView2* vista);

 private:
  HRESULT tecla(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  HWND janela_;
  telaCheia& cheia_;
  comPtr<ICoreWebView2> vista_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  inscricao sinalTecla_, sinalTelaCheia_;
};

}  // namespace brasaforte
