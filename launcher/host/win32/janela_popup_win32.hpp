// One pop-up of the game window, opened by the host for a page's new-window request: a top-level
// window of its own holding a view of the opener's environment and profile, with the game window's
// settings (no developer tools, no default context menu), permission questions and answers, pop-up rule
// and keys, at the size the page asks for, painted in the page's background. The page's window.close()
// or the close box closes it, through the dispatch queue. Internal to the Windows host.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "com_win32.hpp"
#include "inscricao_win32.hpp"
#include "permissoes_win32.hpp"
#include "popups_win32.hpp"
#include "teclas_win32.hpp"
#include "tela_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class janelaPopup {
 public:
  using aoFechar = std::function<void(janelaPopup*)>;

  // Takes the request's deferral and starts the window's view; the request completes once the view is
  // ready (or refused, if it cannot be made). Null when even the window cannot be made: the caller
  // refuses the request. `fechar` is called from the queue when the pop-up is to go; it destroys it.
  static std::unique_ptr<janelaPopup> abrir(const origemPopup& origem, ICoreWebView2NewWindowRequestedEventArgs* args,
                                            aoFechar fechar);
  ~janelaPopup();
  janelaPopup(const janelaPopup&) = delete;
  janelaPopup& operator=(const janelaPopup&) = delete;

 private:
  explicit janelaPopup(const origemPopup& origem, aoFechar fechar);
  void pronto(HRESULT hr, ICoreWebView2Controller* c);
  void concluir(bool aberta);
  void pedirFechar();
  static LRESULT CALLBACK procedimento(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  origemPopup origem_;
  aoFechar fechar_;
  HWND hwnd_ = nullptr;
  pincel fundo_;
  telaCheia cheia_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  comPtr<ICoreWebView2NewWindowRequestedEventArgs> args_;
  comPtr<ICoreWebView2Deferral> adiamento_;
  comPtr<ICoreWebView2Controller> controlador_;
  comPtr<ICoreWebView2> vista_;
  std::unique_ptr<permissoesVista> permissoes_;
  std::unique_ptr<popupsVista> popups_;
  std::unique_ptr<teclasVista> teclas_;
  inscricao sinalFechar_;
};

}  // namespace brasaforte
