// The browser keys of the game window's WebView2 view and its full screen (teclas_win32.hpp).
#include "teclas_win32.hpp"

namespace brasaforte {

namespace {

bool apertada(int vk) { return GetKeyState(vk) < 0; }

// The browser keys the game window keeps: reload (F5, Ctrl+R, with Ctrl or Shift past the cache), find
// (Ctrl+F), print (Ctrl+P), zoom (Ctrl with plus, minus or 0) and the history (Alt+Left / Alt+Right, the
// keyboard's back and forward keys). The runtime takes its other accelerator keys before the page: F3
// and Ctrl+G (find again), F7 (caret browsing) and the like would never reach a game.
bool teclaMantida(UINT vk) {
  const bool ctrl = apertada(VK_CONTROL), shift = apertada(VK_SHIFT), alt = apertada(VK_MENU);
  if (vk == VK_F5) return !alt;
  if (vk == VK_BROWSER_BACK || vk == VK_BROWSER_FORWARD) return true;
  if (alt) return !ctrl && !shift && (vk == VK_LEFT || vk == VK_RIGHT);
  if (!ctrl) return false;
  switch (vk) {
    case 'R':
      return true;
    case 'F':
    case 'P':
      return !shift;
    case VK_OEM_PLUS:
    case VK_OEM_MINUS:
    case VK_ADD:
    case VK_SUBTRACT:
    case '0':
    case VK_NUMPAD0:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT teclasVista::ligar(ICoreWebView2Controller* controlador, ICoreWebView2* vista) {
  vista_ = comPtr<ICoreWebView2>::compartilhar(vista);
  auto cheiaMudou = retorno<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
      [this, vivo = vivo_](ICoreWebView2* v, IUnknown*) -> HRESULT {
        BOOL sim = FALSE;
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
  if (FAILED(args->get_KeyEventKind(&tipo)) || FAILED(args->get_VirtualKey(&vk))) return S_OK;
  if (tipo != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && tipo != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
  if (vk != VK_F11) {
    // Another browser key goes on to the page, past the runtime's own handling of it. A runtime without
    // the per-key switch keeps all of its keys.
    if (teclaMantida(vk)) return S_OK;
    comPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> a2;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                       reinterpret_cast<void**>(a2.receber()))) &&
        a2)
      a2->put_IsBrowserAcceleratorKeyEnabled(FALSE);
    return S_OK;
  }
  args->put_Handled(TRUE);
  if (SUCCEEDED(args->get_PhysicalKeyStatus(&estado)) && estado.WasKeyDown) return S_OK;  // held down
  const bool sair = cheia_.ativa;
  // Leaving while the page shows an element full screen: the page leaves too.
  if (sair && cheia_.elemento && vista_)
    vista_->ExecuteScript(L"document.fullscreenElement && document.exitFullscreen()", nullptr);
  if (sair) cheia_.sair(janela_);
  else cheia_.entrar(janela_);
  return S_OK;
}

}  // namespace brasaforte
