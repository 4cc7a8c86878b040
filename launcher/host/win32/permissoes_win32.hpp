// A page's permission requests in one WebView2 view. The launcher's confined window grants nothing,
// unasked. The game window keeps the runtime's own handling but for a page's second automatic
// download: the player gets the question in Portuguese, once per site, the answer holds until the
// window closes and is not kept in the profile. Touches the view's permission event and the answers it
// is given; questions are asked from the window's dispatch queue. Internal to the Windows host.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_win32.hpp"
#include "despacho_win32.hpp"
#include "inscricao_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

// The player's answers of one window, per site and kind, and the requests that wait for a question
// already on screen. Dropping it leaves waiting requests unanswered: the runtime takes them as not
// granted.
struct respostasPermissao {
  struct pedido {
    comPtr<ICoreWebView2PermissionRequestedEventArgs> args;
    comPtr<ICoreWebView2Deferral> adiamento;
  };
  struct resposta {
    std::optional<COREWEBVIEW2_PERMISSION_STATE> estado;
    std::vector<pedido> esperando;
  };
  std::map<std::pair<std::string, COREWEBVIEW2_PERMISSION_KIND>, resposta> porSite;
};

class permissoesVista {
 public:
  // `dono` owns the question boxes; `fila` runs them. The answers may be shared by several views.
  permissoesVista(HWND dono, std::shared_ptr<filaDespacho> fila, std::shared_ptr<respostasPermissao> respostas,
                  bool confinada);
  ~permissoesVista();
  permissoesVista(const permissoesVista&) = delete;
  permissoesVista& operator=(const permissoesVista&) = delete;

  HRESULT ligar(ICoreWebView2* vista);

 private:
  HRESULT pedir(ICoreWebView2PermissionRequestedEventArgs* args);

  HWND dono_;
  std::shared_ptr<filaDespacho> fila_;
  std::shared_ptr<respostasPermissao> respostas_;
  bool confinada_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  inscricao sinal_;
};

}  // namespace brasaforte
