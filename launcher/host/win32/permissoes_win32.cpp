// A page's permission requests in one WebView2 view (permissoes_win32.hpp).
#include "permissoes_win32.hpp"

#include "mensagens_ponte.hpp"
#include "pergunta_win32.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

// The kinds the game window asks the player about, with what the site wants, as the Linux build asks.
const char* oQueQuer(COREWEBVIEW2_PERMISSION_KIND tipo) {
  switch (tipo) {
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return "usar sua câmera";
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return "usar seu microfone";
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return "saber sua localização";
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return "mostrar notificações";
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS:
      return "baixar vários arquivos";
    default:
      return nullptr;
  }
}

std::string textoPergunta(COREWEBVIEW2_PERMISSION_KIND tipo, const std::string& site) {
  const std::string pedido = "O site " + site + " quer " + oQueQuer(tipo) + ".";
  if (tipo == COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS) return "Permitir downloads múltiplos?\n\n" + pedido;
  return pedido;
}

// Asks the player about `site` and answers every request that waits for it, unless the window went.
void perguntarAgora(HWND dono, std::weak_ptr<respostasPermissao> fraca, std::pair<std::string, COREWEBVIEW2_PERMISSION_KIND> chave) {
  const bool sim = perguntar(dono, textoPergunta(chave.second, chave.first), "Permitir", "Negar");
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
  // Kinds the player is not asked about keep the runtime's own handling.
  if (FAILED(args->get_PermissionKind(&tipo)) || !oQueQuer(tipo) || FAILED(args->get_Uri(uri.receber()))) return S_OK;
  // The answer holds for this window only: the runtime would keep it in the profile for good, and the
  // player has no page to change it there.
  comPtr<ICoreWebView2PermissionRequestedEventArgs3> a3;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                     reinterpret_cast<void**>(a3.receber()))) &&
      a3)
    a3->put_SavesInProfile(FALSE);
  // A page without a site of its own (about:blank, data:) has no one to ask about.
  if (!origemDe(estreito(uri.ver()))) return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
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

HRESULT esquecerRespostasSalvas(ICoreWebView2* vista, std::function<void()> feito) {
  comPtr<ICoreWebView2_13> v13;
  comPtr<ICoreWebView2Profile> perfil;
  comPtr<ICoreWebView2Profile4> p4;
  HRESULT hr = vista->QueryInterface(IID_ICoreWebView2_13, reinterpret_cast<void**>(v13.receber()));
  if (SUCCEEDED(hr) && v13) hr = v13->get_Profile(perfil.receber());
  if (SUCCEEDED(hr) && perfil) hr = perfil->QueryInterface(IID_ICoreWebView2Profile4, reinterpret_cast<void**>(p4.receber()));
  if (FAILED(hr) || !p4) return FAILED(hr) ? hr : E_NOINTERFACE;
  auto lidas = retorno<ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler>(
      IID_ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler,
      [p4, feito](HRESULT hr, ICoreWebView2PermissionSettingCollectionView* salvas) -> HRESULT {
        UINT32 n = 0;
        if (FAILED(hr) || !salvas || FAILED(salvas->get_Count(&n))) {
          feito();
          return S_OK;
        }
        // One completion per state put back to the default; the last one ends the wait.
        auto faltam = std::make_shared<UINT32>(1);
        auto umaMenos = [faltam, feito] {
          if (--*faltam == 0) feito();
        };
        for (UINT32 i = 0; i < n; ++i) {
          comPtr<ICoreWebView2PermissionSetting> s;
          COREWEBVIEW2_PERMISSION_KIND tipo{};
          textoCom origem;
          if (FAILED(salvas->GetValueAtIndex(i, s.receber())) || !s || FAILED(s->get_PermissionKind(&tipo)) ||
              !oQueQuer(tipo) || FAILED(s->get_PermissionOrigin(origem.receber())))
            continue;
          auto pronto = retorno<ICoreWebView2SetPermissionStateCompletedHandler>(
              IID_ICoreWebView2SetPermissionStateCompletedHandler, [umaMenos](HRESULT) -> HRESULT {
                umaMenos();
                return S_OK;
              });
          ++*faltam;
          if (FAILED(p4->SetPermissionState(tipo, std::wstring(origem.ver()).c_str(),
                                            COREWEBVIEW2_PERMISSION_STATE_DEFAULT, pronto.get())))
            --*faltam;
        }
        umaMenos();
        return S_OK;
      });
  return p4->GetNonDefaultPermissionSettings(lidas.get());
}

}  // namespace brasaforte
