// One handler registered on an event of a WebView2 object, removed when its owner goes: the owner keeps
// a reference to the object until then. Internal to the Windows host.
#pragma once

#include <functional>
#include <utility>

#include "webview2_win32.hpp"

namespace brasaforte {

class inscricao {
 public:
  inscricao() = default;
  ~inscricao() { soltar(); }
  inscricao(const inscricao&) = delete;
  inscricao& operator=(const inscricao&) = delete;
  inscricao(inscricao&& o) noexcept : remover_(std::exchange(o.remover_, {})) {}
  inscricao& operator=(inscricao&& o) noexcept {
    soltar();
    remover_ = std::exchange(o.remover_, {});
    return *this;
  }

  // `(fonte->*adicionar)(handler, &token)`; on success `(fonte->*remover)(token)` runs when this goes.
  template <class Fonte, class Adicionar, class Remover, class Handler>
  HRESULT ligar(Fonte* fonte, Adicionar adicionar, Remover remover, Handler* handler) {
    soltar();
    EventRegistrationToken token{};
    const HRESULT hr = (fonte->*adicionar)(handler, &token);
    if (FAILED(hr)) return hr;
    fonte->AddRef();
    remover_ = [fonte, remover, token] {
      (fonte->*remover)(token);
      fonte->Release();
    };
    return S_OK;
  }

  void soltar() {
    if (remover_) std::exchange(remover_, {})();
  }

 private:
  std::function<void()> remover_;
};

}  // namespace brasaforte
