// New windows asked for by a page in one WebView2 view (popups_win32.hpp).
#include "popups_win32.hpp"

#include "com_win32.hpp"

namespace brasaforte {

HRESULT popupsVista::ligar(ICoreWebView2* vista) {
  auto janelaNova = retorno<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [confinada = confinada_](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        if (!args) return S_OK;
        BOOL gesto = FALSE;
        // Handled, with no window given: nothing opens.
        if (confinada || FAILED(args->get_IsUserInitiated(&gesto)) || !gesto) args->put_Handled(TRUE);
        return S_OK;
      });
  return sinal_.ligar(vista, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                      janelaNova.get());
}

}  // namespace brasaforte
