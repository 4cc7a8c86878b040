// The launcher window stepping aside in WebView2 (recolhimento_win32.hpp).
#include "recolhimento_win32.hpp"

#include <cstdint>
#include <utility>

namespace brasaforte {

recolhimentoVista::recolhimentoVista(ICoreWebView2Controller* controlador, ICoreWebView2* vista)
    : controlador_(comPtr<ICoreWebView2Controller>::compartilhar(controlador)) {
  vista->QueryInterface(IID_ICoreWebView2_3, reinterpret_cast<void**>(suspensivel_.receber()));
  vista->QueryInterface(IID_ICoreWebView2_19, reinterpret_cast<void**>(memoria_.receber()));
}

recolhimentoVista::~recolhimentoVista() {
  *eu_ = nullptr;  // a completion still to come finds no one
  retidas_.clear();  // the window is going: nothing more reaches its page
}

void recolhimentoVista::recolher() {
  if (recolhida_) return;
  recolhida_ = true;
  controlador_->put_IsVisible(FALSE);  // first: TrySuspend fails for a visible view
  const std::uint64_t vez = ++vez_;
  if (suspensivel_) {
    auto feito = retorno<ICoreWebView2TrySuspendCompletedHandler>(
        IID_ICoreWebView2TrySuspendCompletedHandler, [eu = eu_, vez](HRESULT hr, BOOL ok) -> HRESULT {
          if (*eu) (*eu)->suspensao(vez, hr, ok);
          return S_OK;
        });
    if (SUCCEEDED(suspensivel_->TrySuspend(feito.get()))) {
      estado_ = estado::suspendendo;  // held from now on: the renderer may stop before the answer
      return;
    }
  }
  suspensao(vez, E_NOINTERFACE, FALSE);
}

// The answer to TrySuspend; a view the runtime would not suspend keeps running its scripts at a low
// memory target instead.
void recolhimentoVista::suspensao(std::uint64_t vez, HRESULT hr, BOOL ok) {
  if (vez != vez_ || !recolhida_) return;  // restored meanwhile
  if (SUCCEEDED(hr) && ok) {
    estado_ = estado::suspensa;
    return;
  }
  if (memoria_ && SUCCEEDED(memoria_->put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW)))
    estado_ = estado::baixa;
  else
    estado_ = estado::normal;
  liberar();
}

void recolhimentoVista::restaurar() {
  if (!recolhida_) return;
  recolhida_ = false;
  ++vez_;  // an answer still to come is stale
  switch (estado_) {
    case estado::suspendendo:
    case estado::suspensa:
      suspensivel_->Resume();  // also sets the memory target back to normal
      break;
    case estado::baixa:
      memoria_->put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
      break;
    case estado::normal:
      break;
  }
  estado_ = estado::normal;
  controlador_->put_IsVisible(TRUE);
  liberar();
}

void recolhimentoVista::aPagina(std::function<void()> enviar) {
  if (estado_ == estado::suspendendo || estado_ == estado::suspensa || !retidas_.empty()) {
    retidas_.push_back(std::move(enviar));
    return;
  }
  enviar();
}

void recolhimentoVista::liberar() {
  // One at a time from the front: a piece of work may queue more, which goes after it.
  while (!retidas_.empty() && estado_ != estado::suspendendo && estado_ != estado::suspensa) {
    auto f = std::move(retidas_.front());
    retidas_.pop_front();
    f();
  }
}

}  // namespace brasaforte
