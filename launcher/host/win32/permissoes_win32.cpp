// A page's permission requests in one WebView2 view (permissoes_win32.hpp).
#include "permissoes_win32.hpp"

#include "pergunta_win32.hpp"

namespace brasaforte {

namespace {

std::string textoPergunta(COREWEBVIEW2_PERMISSION_KIND, const std::string& site) {
  return "Permitir downloads múltiplos?\n\nO site " + site + " quer baixar vários arquivos.";
}

// Asks the player about `site` and answers every request that waits for it, unless the window went.
void perguntarAgora(HWND dono, std::weak_ptr<respostasPermissao> fraca, std::pair<std::string, COREWEBVIEW2_PERMISSION_KIND> chave) {
  const bool sim = perguntar(dono, textoPergunta(chave.second, chave.first));
  const auto respostas = fraca.lock();
  if (!respostas) return;
  auto i = respostas->porSite.find(chave);
  if (i == respostas->porSite.end()) return;
  i->second.estado = sim ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY;
  auto esperando = std::move(i->second.esperando);
  for (auto& p : esperando) {
    p.args->put_State(*i->second.estado);
    p.adiamento->Complete();
  }
}

}  // namespace

permissoesVista::permissoesVista(HWND dono, std::shared_ptr<filaDespacho> fila,
                                 std::shared_ptr<respostasPermissao> respostas, bool confinada)
    : dono_(dono), fila_(std::move(fila)), respostas_(std::move(respostas)), confinada_(confinada) {}

permissoesVista::~permissoesVista() { *vivo_ = false; }

HRESULT permissoesVista::ligar(ICoreWebView2* vista) {
  auto pedido = retorno<ICoreWebView2PermissionRequestedEventHandler>(
      IID_ICoreWebView2PermissionRequestedEventHandler,
      [this, vivo = vivo_](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        return *vivo && args ? pedir(args) : S_OK;
      });
  return sinal_.ligar(vista, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
                      pedido.get());
}

HRESULT permissoesVista::pedir(ICoreWebView2PermissionRequestedEventArgs* args) {
  // The launcher's page needs no camera, location or anything else: every request is refused unasked.
  if (confinada_) return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  COREWEBVIEW2_PERMISSION_KIND tipo{};
  textoCom uri;
  if (FAILED(args->get_PermissionKind(&tipo)) || tipo != COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS ||
      FAILED(args->get_Uri(uri.receber())))
    return S_OK;
  comPtr<ICoreWebView2PermissionRequestedEventArgs3> a3;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                     reinterpret_cast<void**>(a3.receber()))) &&
      a3)
    a3->put_SavesInProfile(FALSE);
  auto chave = std::make_pair(origemDaPagina(uri.ver()), tipo);
  auto& r = respostas_->porSite[chave];
  if (r.estado) return args->put_State(*r.estado);
  // The question is asked from the loop, not inside the runtime's event: a modal box here would run a
  // message loop inside the runtime's call.
  respostasPermissao::pedido p{comPtr<ICoreWebView2PermissionRequestedEventArgs>::compartilhar(args), {}};
  if (FAILED(args->GetDeferral(p.adiamento.receber())) || !p.adiamento) return S_OK;
  const bool primeiro = r.esperando.empty();
  r.esperando.push_back(std::move(p));
  if (primeiro)
    fila_->despachar([dono = dono_, fraca = std::weak_ptr(respostas_), chave] { perguntarAgora(dono, fraca, chave); });
  return S_OK;
}

}  // namespace brasaforte
