// The launcher window stepping aside while minimised (janela.hpp's `enxuta`), in WebView2's documented
// way: the controller made invisible, then ICoreWebView2_3::TrySuspend (which the runtime refuses for a
// visible view); where the runtime cannot suspend it, ICoreWebView2_19's memory target set to low
// instead (the two are not to be mixed, and a target set while suspended is ignored). Restored: Resume
// (which puts the target back to normal) or the target back to normal, then visible again.
// While the page may be suspended, what the host sends it (scripts, bridge replies) waits here and goes
// in its order once the view is resumed: a suspended renderer runs nothing, and nothing is lost.
// Internal to the Windows host; touches only the controller and the view it is given, on the window's
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "com_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class recolhimentoVista {
 public:
  recolhimentoVista(ICoreWebView2Controller* controlador, ICoreWebView2* vista);
  ~recolhimentoVista();
  recolhimentoVista(const recolhimentoVista&) = delete;
  recolhimentoVista& operator=(const recolhimentoVista&) = delete;

  void recolher();   // the window was minimised
  void restaurar();  // the window is back on the screen

  // Runs `enviar` now, or, while the page may be suspended, once it has been resumed.
  void aPagina(std::function<void()> enviar);

 private:
  enum class estado { normal, suspendendo, suspensa, baixa };
  void suspensao(std::uint64_t vez, HRESULT hr, BOOL ok);
  void liberar();

  comPtr<ICoreWebView2Controller> controlador_;
  comPtr<ICoreWebView2_3> suspensivel_;  // null on a runtime without it
  comPtr<ICoreWebView2_19> memoria_;     // likewise
  estado estado_ = estado::normal;
  bool recolhida_ = false;
  std::uint64_t vez_ = 0;  // which TrySuspend a late completion answers
  std::shared_ptr<recolhimentoVista*> eu_ = std::make_shared<recolhimentoVista*>(this);
  std::deque<std::function<void()>> retidas_;
};

}  // namespace brasaforte
