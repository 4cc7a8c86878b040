// The browser keys of the game window's WebView2 view and its full screen (teclas_win32.hpp).
#include "teclas_win32.hpp"

namespace brasaforte {

// Feeds two WebView2 events into one shared full-screen state: the page's own request, which
// enters or leaves as the page says, and F11, which toggles by whether the window is full screen
// now. The view's event is hooked first, and a failure there returns before the key is hooked.
// Both callbacks hold a copy of vivo_, which the destructor turns false, so a late event ends
// before it touches this object.
HRESULT teclasVista::ligar(ICoreWebView2Controller* controlador, ICoreWebView2* vista) {
  vista_ = comPtr<ICoreWebView2>::compartilhar(vista);
  auto cheiaMudou = retorno<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
      [this, vivo = vivo_](ICoreWebView2* v, IUnknown*) -> HRESULT {
        BOOL sim = FALSE;
        // The flag is tested before any member is read, since `this` may already be gone.
        if (*vivo && v && SUCCEEDED(v->get_ContainsFullScreenElement(&sim))) {
          cheia_.elemento = sim != FALSE;
          if (sim) cheia_.entrar(janela_);
          else cheia_.sair(janela_);
        }
        return S_OK;
      });
  HRESULT hr = sinalTelaCheia_.ligar(vista, &ICoreWebView2::add_ContainsFullScreenElementChanged,
                                     &ICoreWebView2::remove_ContainsFullScreenElementChanged, cheiaMudou.get());
  if (FAILED(hr)) return hr;
  auto tecla = retorno<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
      [this, vivo = vivo_](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
        return *vivo && args ? this->tecla(args) : S_OK;
      });
  return sinalTecla_.ligar(controlador, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
                           &ICoreWebView2Controller::remove_AcceleratorKeyPressed, tecla.get());
}

HRESULT teclasVista::tecla(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND tipo{};
  UINT vk = 0;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS estado{};
  if (FAILED(args->get_KeyEventKind(&tipo)) || FAILED(args->get_VirtualKey(&vk)) || vk != VK_F11) return S_OK;
  if (tipo != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && tipo != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
  // Marked handled before the held-down test, so the repeats of a held F11 do not reach the
  // browser's own F11 either.
  args->put_Handled(TRUE);
  if (SUCCEEDED(args->get_PhysicalKeyStatus(&estado)) && estado.WasKeyDown) return S_OK;  // held down
  const bool sair = cheia_.ativa;
  // Leaving while the page shows an element full screen: the page leaves too.
  if (sair && cheia_.elemento && vista_)
    vista_->ExecuteScript(L"document.fullscreenElement && document.exitFullscreen()", nullptr);
  // When the page then reports that its element has left, the handler calls sair again, which
  // returns at once because ativa is already false.
  if (sair) cheia_.sair(janela_);
  else cheia_.entrar(janela_);
  return S_OK;
}

}  // namespace brasaforte
