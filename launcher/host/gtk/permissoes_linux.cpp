// A page's permission requests in one GTK view, and the session's answers (permissoes_linux.hpp).
// Touches only its bar, the requests WebKit hands it, and the answers kept in sessaoNavegacao.
#include "permissoes_linux.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "pergunta_linux.hpp"

namespace brasaforte {

namespace {

std::string textoPedido(const std::string& origem, const std::vector<sessaoNavegacao::permissao>& tipos) {
  using p = sessaoNavegacao::permissao;
  const bool camera = std::ranges::find(tipos, p::camera) != tipos.end();
  const bool microfone = std::ranges::find(tipos, p::microfone) != tipos.end();
  std::string oQue;
  if (camera && microfone) oQue = "usar sua câmera e seu microfone";
  else if (camera) oQue = "usar sua câmera";
  else if (microfone) oQue = "usar seu microfone";
  else if (!tipos.empty() && tipos.front() == p::localizacao) oQue = "saber sua localização";
  else oQue = "mostrar notificações";
  return "O site " + origem + " quer " + oQue + ".";
}

}  // namespace

// An empty result means the player has not answered yet, which callers must keep apart from false,
// a refusal: the first leads to a question, the second to a denial without one.
std::optional<bool> sessaoNavegacao::decisao(const std::string& origem, permissao p) const {
  const auto d = decisoes_.find({origem, p});
  if (d == decisoes_.end()) return std::nullopt;
  return d->second;
}

// A later answer for the same site and kind replaces the earlier one.
void sessaoNavegacao::decidir(const std::string& origem, permissao p, bool permitida) {
  decisoes_[{origem, p}] = permitida;
}

permissoesVista::permissoesVista(WebKitWebView* vista, GtkBox* topo, bool confinada, sessaoNavegacao* sessao)
    : vista_(vista), confinada_(confinada), sessao_(sessao) {
  const auto pergunta = novaBarraPergunta(G_CALLBACK(+[](GtkInfoBar*, gint r, gpointer eu) {
                                            // Only the accept button grants; any other response
                                            // the bar emits counts as a refusal.
                                            static_cast<permissoesVista*>(eu)->responder(r == GTK_RESPONSE_ACCEPT);
                                          }),
                                          this);
  barra_ = pergunta.barra;
  texto_ = pergunta.texto;
  gtk_box_pack_start(topo, barra_, FALSE, FALSE, 0);

  // The returned value tells WebKit whether the request was taken over here; false leaves it to
  // the default handling.
  sinais_.push_back(g_signal_connect(vista_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer eu) -> gboolean {
                                       return static_cast<permissoesVista*>(eu)->pedir(r);
                                     }),
                                     this));
  sinais_.push_back(g_signal_connect(vista_, "query-permission-state", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionStateQuery* q, gpointer eu) -> gboolean {
                                       return static_cast<permissoesVista*>(eu)->consultar(q);
                                     }),
                                     this));
  // A question about a page that is gone goes with it.
  sinais_.push_back(g_signal_connect(vista_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer eu) {
                                       // Committed is the point where the new page replaces the
                                       // old one. A load that has merely started may still fail
                                       // and leave the asking page in place.
                                       if (e == WEBKIT_LOAD_COMMITTED) static_cast<permissoesVista*>(eu)->descartar();
                                     }),
                                     this));
}

permissoesVista::~permissoesVista() {
  // The handlers carry a raw pointer to this object and the view outlives it, so they must go
  // first.
  for (auto id : sinais_) g_signal_handler_disconnect(vista_, id);
  pedidos_.clear();  // unanswered requests are denied as their last reference goes
}

// Answers at once when the rules or the session's answers settle the request; otherwise queues it
// for the bar. True means it was answered or will be later.
bool permissoesVista::pedir(WebKitPermissionRequest* r) {
  using p = sessaoNavegacao::permissao;
  // Tested before the origin, so pointer lock works even on a page without one, and its answer is
  // never stored.
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(r)) {
    if (confinada_) webkit_permission_request_deny(r);
    else webkit_permission_request_allow(r);  // a game's mouse look; Escape gives the pointer back
    return true;
  }
  const std::string origem = origemDaPagina(webkit_web_view_get_uri(vista_));
  // Without an origin there is no key to keep an answer under, so nothing is asked.
  if (confinada_ || origem.empty()) {
    webkit_permission_request_deny(r);
    return true;
  }
  std::vector<p> tipos;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) {
    tipos = {p::notificacoes};
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(r)) {
    tipos = {p::localizacao};
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) {
    auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(r);
    if (webkit_user_media_permission_is_for_display_device(m)) {  // sharing the screen: never asked for here
      webkit_permission_request_deny(r);
      return true;
    }
    // One request can want both devices; it then gets one question and one answer.
    if (webkit_user_media_permission_is_for_video_device(m)) tipos.push_back(p::camera);
    if (webkit_user_media_permission_is_for_audio_device(m)) tipos.push_back(p::microfone);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(r)) {
    // The names of the devices: only to a page that may already use one of them.
    if (sessao_->decisao(origem, p::camera).value_or(false) || sessao_->decisao(origem, p::microfone).value_or(false))
      webkit_permission_request_allow(r);
    else
      webkit_permission_request_deny(r);
    return true;
  } else {
    return false;  // WebKit's own answer
  }
  if (tipos.empty()) {
    webkit_permission_request_deny(r);
    return true;
  }
  // With the camera allowed and the microphone unanswered, the request is queued; with the camera
  // refused, it is denied without a question, whatever the microphone's state.
  bool todasDecididas = true, todasPermitidas = true;
  for (auto t : tipos) {
    const auto d = sessao_->decisao(origem, t);
    todasDecididas = todasDecididas && d.has_value();
    todasPermitidas = todasPermitidas && d.value_or(false);
    if (d && !*d) {  // one refused is enough
      webkit_permission_request_deny(r);
      return true;
    }
  }
  if (todasDecididas) {
    if (todasPermitidas) webkit_permission_request_allow(r);
    else webkit_permission_request_deny(r);
    return true;
  }
  // The signal only lends the request, so a reference is taken to answer it after the handler
  // returns.
  pedidos_.push_back({gobj<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(r))), origem, tipos});
  // With more than one waiting, the bar already shows an earlier question; responder gets to this
  // one in turn.
  if (pedidos_.size() == 1) mostrarProximo();
  return true;
}

// Reports the stored answers and never opens a question; a kind without an answer is reported as
// still to be asked.
bool permissoesVista::consultar(WebKitPermissionStateQuery* q) {
  using p = sessaoNavegacao::permissao;
  if (confinada_) {
    webkit_permission_state_query_finish(q, WEBKIT_PERMISSION_STATE_DENIED);
    return true;
  }
  const std::string nome = webkit_permission_state_query_get_name(q);
  std::optional<p> tipo;
  if (nome == "notifications") tipo = p::notificacoes;
  else if (nome == "geolocation") tipo = p::localizacao;
  else if (nome == "camera") tipo = p::camera;
  else if (nome == "microphone") tipo = p::microfone;
  if (!tipo) return false;
  textoG origem(webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(q)));
  const auto d = origem ? sessao_->decisao(origem.get(), *tipo) : std::nullopt;
  webkit_permission_state_query_finish(q, !d ? WEBKIT_PERMISSION_STATE_PROMPT
                                             : *d ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return true;
}

void permissoesVista::mostrarProximo() {
  // Requests answered meanwhile by an answer to another one of the same kind are settled at once.
  while (!pedidos_.empty()) {
    auto& f = pedidos_.front();
    // If the camera was just allowed, a waiting camera and microphone request still lacks an
    // answer and is asked; if the camera was refused, that request is denied right here.
    bool decidida = true, negada = false;
    for (auto t : f.tipos) {
      const auto d = sessao_->decisao(f.origem, t);
      if (!d) decidida = false;
      else if (!*d) negada = true;
    }
    if (!negada && !decidida) break;
    if (negada) webkit_permission_request_deny(f.requisicao.get());
    else webkit_permission_request_allow(f.requisicao.get());
    // `f` refers to the element removed here and must not be used afterwards.
    pedidos_.pop_front();
  }
  if (pedidos_.empty()) {
    gtk_widget_hide(barra_);
    return;
  }
  gtk_label_set_text(GTK_LABEL(texto_), textoPedido(pedidos_.front().origem, pedidos_.front().tipos).c_str());
  gtk_widget_show(barra_);
}

void permissoesVista::responder(bool permitir) {
  if (pedidos_.empty()) return;
  // Moved out before the pop so that the reference survives until the request is answered.
  auto f = std::move(pedidos_.front());
  pedidos_.pop_front();
  // The answer is stored for each kind in the request: allowing camera and microphone together
  // lets a later request for the microphone alone pass without a question. Storing comes before
  // mostrarProximo, which reads these answers to settle the rest of the queue.
  for (auto t : f.tipos) sessao_->decidir(f.origem, t, permitir);
  if (permitir) webkit_permission_request_allow(f.requisicao.get());
  else webkit_permission_request_deny(f.requisicao.get());
  mostrarProximo();
}

// Denies without calling decidir, so the site is not remembered as refused and can ask again.
void permissoesVista::descartar() {
  for (auto& f : pedidos_) webkit_permission_request_deny(f.requisicao.get());
  pedidos_.clear();
  gtk_widget_hide(barra_);
}

}  // namespace brasaforte
