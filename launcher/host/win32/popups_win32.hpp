// New windows asked for by a page in one WebView2 view. The launcher's confined window opens none (its
// page opens links through the bridge). The game window opens a pop-up only for the player's own
// gesture, as a browser does (the runtime opens one for every window.open otherwise, from timers and
// loops included), and opens it itself: a window of ours (janela_popup_win32.cpp) with a view of the
// same environment and profile, the game window's settings, questions and keys, the size the page asks
// for, closed by the page's window.close(). The runtime's own pop-up window would carry none of that.
// Touches the view's new-window event and the pop-ups it opened. Internal to the Windows host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "com_win32.hpp"
#include "despacho_win32.hpp"
#include "inscricao_win32.hpp"
#include "permissoes_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

class janelaPopup;

// What a pop-up takes from the game window that opened it.
struct origemPopup {
  comPtr<ICoreWebView2Environment> ambiente;
  std::shared_ptr<filaDespacho> fila;
  std::shared_ptr<respostasPermissao> respostas;  // the same answers for the window and its pop-ups
  std::optional<std::uint32_t> corFundo;
};

class popupsVista {
 public:
  // The launcher's window: nothing opens.
  popupsVista();
  // The game window and its pop-ups.
  explicit popupsVista(origemPopup origem);
  ~popupsVista();
  popupsVista(const popupsVista&) = delete;
  popupsVista& operator=(const popupsVista&) = delete;

  HRESULT ligar(ICoreWebView2* vista);

 private:
  HRESULT pedir(ICoreWebView2NewWindowRequestedEventArgs* args);
  void fechar(janelaPopup* p);

  std::optional<origemPopup> origem_;  // none: confined
  std::vector<std::unique_ptr<janelaPopup>> abertas_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  inscricao sinal_;
};

}  // namespace brasaforte
