// New windows asked for by a page in one WebView2 view (popups_win32.hpp).
#include "popups_win32.hpp"

#include <algorithm>

#include "janela_popup_win32.hpp"

namespace brasaforte {

popupsVista::popupsVista() = default;
popupsVista::popupsVista(origemPopup origem) : origem_(std::move(origem)) {}

popupsVista::~popupsVista() {
  *vivo_ = false;
  sinal_.soltar();
  abertas_.clear();
}

HRESULT popupsVista::ligar(ICoreWebView2* vista) {
  auto janelaNova = retorno<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [this, vivo = vivo_](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        return *vivo && args ? pedir(args) : S_OK;
      });
  return sinal_.ligar(vista, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                      janelaNova.get());
}

HRESULT popupsVista::pedir(ICoreWebView2NewWindowRequestedEventArgs* args) {
  BOOL gesto = FALSE;
  // Handled, with no window given: nothing opens.
  if (!origem_ || FAILED(args->get_IsUserInitiated(&gesto)) || !gesto) return args->put_Handled(TRUE);
  auto p = janelaPopup::abrir(*origem_, args, [this, vivo = vivo_](janelaPopup* fechada) {
    if (*vivo) fechar(fechada);
  });
  if (!p) return args->put_Handled(TRUE);
  abertas_.push_back(std::move(p));
  return S_OK;
}

void popupsVista::fechar(janelaPopup* p) {
  // Out of the list first: the pop-up's own pop-ups and handlers go with it.
  auto i = std::ranges::find_if(abertas_, [p](const auto& a) { return a.get() == p; });
  if (i == abertas_.end()) return;
  auto fechada = std::move(*i);
  abertas_.erase(i);
}

}  // namespace brasaforte
