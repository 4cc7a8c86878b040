// The web view window host on GTK 3 + WebKitGTK 4.1 (janela.hpp): one GtkWindow holding one
// WebKitWebView with its own profile (and, over it, the downloads' notice bar), the bridge's transport
// (a message handler with reply in a named script world; the bridge itself is ponte_pagina.cpp), the
// confinement of the launcher's window to its origin, the loop and the dispatch queue. The browser
// behaviour (keys, pop-ups, permissions, find) is wired in navegador_linux.cpp; placement is colocacao_linux.cpp.
#include "janela.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>
#include <optional>
#include <vector>

#include "colocacao_linux.hpp"
#include "despacho_linux.hpp"
#include "dono_thread.hpp"
#include "downloads_linux.hpp"
#include "enxuta_linux.hpp"
#include "glib_ptr_linux.hpp"
#include "mensagens_ponte.hpp"
#include "navegador_linux.hpp"
#include "ponte_pagina.hpp"
#include "recolhimento_linux.hpp"
#include "rede_web_linux.hpp"

namespace brasaforte {

namespace {

constexpr const char* mundoPonte = "brasaforte";  // script world and message channel name

// The page script's lines for this transport: calls and replies travel as JSON text in DOM events
// between the page world and the named world's relay (objects do not cross worlds).
constexpr const char* canalPagina =
    "document.addEventListener('brasaforte:resposta', function (e) { receber(e.detail); });\n"
    "function enviar(texto) {\n"
    "  document.dispatchEvent(new CustomEvent('brasaforte:chamada', {detail: texto}));\n"
    "}\n";

// The named world's relay: each call's text goes to the host's message handler, whose reply (or
// rejection) comes back to the page world as a reply message for the call's number and document.
std::string scriptMundo(const origem& o) {
  return "(function () {\n'use strict';\n" + guardaOrigem(o) +
         "var canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers." +
         mundoPonte + ";\n"
         "if (!canal) return;\n"
         "document.addEventListener('brasaforte:chamada', function (e) {\n"
         "  var texto = e.detail, c;\n"
         "  if (typeof texto !== 'string') return;\n"
         "  try { c = JSON.parse(texto); } catch (x) { return; }\n"
         "  if (!c) return;\n"
         "  function responder(r) {\n"
         "    r.id = c.id;\n"
         "    r.documento = c.documento;\n"
         "    document.dispatchEvent(new CustomEvent('brasaforte:resposta', {detail: JSON.stringify(r)}));\n"
         "  }\n"
         "  canal.postMessage(texto).then(function (v) { responder({ok: true, valor: String(v)}); },\n"
         "    function (x) { responder({ok: false, erro: x && x.message !== undefined ? String(x.message) : String(x)}); });\n"
         "});\n"
         "})();\n";
}

void definirIcone(GtkWindow* janela, std::span<const std::byte> png) {
  if (png.empty()) return;
  gobj<GdkPixbufLoader> leitor(gdk_pixbuf_loader_new());
  const bool ok = gdk_pixbuf_loader_write(leitor.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                          nullptr);
  // Closed on every path; a picture that does not decode leaves the window without an icon.
  if (gdk_pixbuf_loader_close(leitor.get(), nullptr) && ok)
    if (GdkPixbuf* imagem = gdk_pixbuf_loader_get_pixbuf(leitor.get())) gtk_window_set_icon(janela, imagem);
}

// The colour behind the page, in the web view and in the window around it, so that no frame is white.
void pintarFundo(GtkWindow* janela, WebKitWebView* vista, std::uint32_t rgb) {
  const GdkRGBA cor{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
  webkit_web_view_set_background_color(vista, &cor);
  char css[64];
  std::snprintf(css, sizeof css, "window{background-color:#%06x}", static_cast<unsigned>(rgb & 0xffffff));
  gobj<GtkCssProvider> provedor(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provedor.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(janela)), GTK_STYLE_PROVIDER(provedor.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

struct janela::impl final : transportePonte {
  [[no_unique_address]] donoThread dono;  // the thread that made the window (dono_thread.hpp)
  struct pendente {
    refResposta resposta;
    gobj<JSCContext> contexto;  // where the reply's value is made
  };

  std::optional<origem> permitida;
  gobj<WebKitWebsiteDataManager> dados;
  gobj<WebKitWebContext> contexto;
  gobj<WebKitUserContentManager> conteudo;
  GtkWidget* janela = nullptr;  // owns the overlay, which owns the view; destroyed explicitly
  WebKitWebView* vista = nullptr;
  std::unique_ptr<downloadsJanela> downloads;
  std::unique_ptr<sessaoNavegacao> sessao;  // its pop-ups and the player's permission answers
  std::unique_ptr<navegacao> nav;
  std::unique_ptr<recolhimento> recolher;   // a lean window's stepping aside
  std::optional<lugarJanela> lugar;         // where centring put the window
  std::vector<gulong> sinaisVista, sinaisConteudo, sinaisJanela;
  std::string pedidaPeloHost;  // the URL of the last `navegar`, until the next document's answer

  std::atomic<bool> terminado = false;
  std::shared_ptr<filaDespacho> fila = std::make_shared<filaDespacho>();

  // The bridge (only with an allowed origin) and, window's thread only, the replies its calls wait for,
  // by the number this transport gave each message.
  std::unique_ptr<pontePagina> ponte;
  std::map<std::uint64_t, pendente> pendentes;
  std::uint64_t ultimaMensagem = 0;

  ~impl() override;
  void confinar();
  void receber(JSCValue* mensagem, WebKitScriptMessageReply* retorno);

  // The bridge's transport.
  std::string documentoAtual() const override;
  resultado<> instalar(const std::string& script) override;
  void responder(const destinoResposta& d, const resposta& r) override;
  void esquecer(const destinoResposta& d) override { pendentes.erase(d.canal); }
};

janela::impl::~impl() {
  fila->fechar();  // queued work may refer to this window
  for (auto id : sinaisVista) g_signal_handler_disconnect(vista, id);
  for (auto id : sinaisConteudo) g_signal_handler_disconnect(conteudo.get(), id);
  for (auto id : sinaisJanela) g_signal_handler_disconnect(janela, id);
  recolher.reset();           // the view back in the window, which destroys it with itself
  pendentes.clear();          // unanswered promises get WebKit's automatic reply
  ponte.reset();              // a call still running is left to end alone; its reply is dropped
  downloads.reset();          // before the window that holds its notice
  nav.reset();                // and its bars
  sessao.reset();             // the pop-ups go with the window
  if (janela) gtk_widget_destroy(janela);
}

std::string janela::impl::documentoAtual() const {
  const char* uri = webkit_web_view_get_uri(vista);
  return uri ? uri : "";
}

resultado<> janela::impl::instalar(const std::string& script) {
  webkit_user_content_manager_remove_all_scripts(conteudo.get());
  const std::string padrao = padraoOrigem(*permitida);
  const char* const permitidos[] = {padrao.c_str(), nullptr};
  const std::string mundo = scriptMundo(*permitida);
  refScript noMundo(webkit_user_script_new_for_world(mundo.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, mundoPonte,
                                                     permitidos, nullptr));
  refScript naPagina(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permitidos, nullptr));
  webkit_user_content_manager_add_script(conteudo.get(), noMundo.get());
  webkit_user_content_manager_add_script(conteudo.get(), naPagina.get());
  return {};
}

// The launcher's window shows its own origin and nothing else. Whatever sends its document elsewhere
// (a link, a script, a form, a redirect, history) gets its answer refused, so nothing of another origin
// is ever shown or run there; WebKit tells frames apart only once the answer comes, and frames inside
// the page may load what they like (the bridge ignores them). Every new window is refused: the page
// opens links through the bridge instead. Only the host itself, through `navegar`, may send it
// elsewhere. And nothing can be dropped on it: WebKit would load a dropped link or file in its place,
// and run a dropped "javascript:" link inside the page, bridge and all.
void janela::impl::confinar() {
  gtk_drag_dest_unset(GTK_WIDGET(vista));
  sinaisVista.push_back(g_signal_connect(
      vista, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer dados)
                     -> gboolean {
        auto* eu = static_cast<impl*>(dados);
        if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
          if (!webkit_response_policy_decision_is_main_frame_main_resource(r)) return FALSE;
          const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(r));
          const bool doHost = uri && !eu->pedidaPeloHost.empty() && eu->pedidaPeloHost == uri;
          eu->pedidaPeloHost.clear();
          const auto destino = origemDe(uri ? uri : "");
          if (doHost || (destino && *destino == *eu->permitida)) return FALSE;  // WebKit's own handling
        }
        webkit_policy_decision_ignore(d);
        return TRUE;
      }),
      this));
}

// A message from the named world's script: {"id": n, "documento": token, "nome": name, "args": "<JSON
// array text>"} (lerChamada).
// Its reply object settles the call's promise, so a refusal is told to the sender alone.
void janela::impl::receber(JSCValue* mensagem, WebKitScriptMessageReply* retorno) {
  const textoG texto(jsc_value_is_string(mensagem) ? jsc_value_to_string(mensagem) : nullptr);
  const auto n = ++ultimaMensagem;
  pendentes.emplace(n, pendente{refResposta(webkit_script_message_reply_ref(retorno)),
                                gobj<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(mensagem))))});
  // WebKit does not say which document sent the message: only the view's current one can have.
  if (auto r = ponte->receber(texto ? texto.get() : "", documentoAtual(), n); !r) {
    webkit_script_message_reply_return_error_message(retorno, r.error().c_str());
    pendentes.erase(n);
  }
}

void janela::impl::responder(const destinoResposta& d, const resposta& r) {
  auto p = pendentes.extract(d.canal);
  if (p.empty()) return;
  auto& [resp, ctx] = p.mapped();
  if (r.t == resposta::tipo::erro) {
    webkit_script_message_reply_return_error_message(resp.get(), r.texto.c_str());
    return;
  }
  // The value goes as JSON text; the page's stub decodes it.
  gobj<JSCValue> valor(jsc_value_new_string(ctx.get(), r.t == resposta::tipo::valor ? r.texto.c_str() : "null"));
  webkit_script_message_reply_return_value(resp.get(), valor.get());
}

resultado<std::unique_ptr<janela>> janela::criar(const ajustesJanela& a) {
  if (!gtk_init_check(nullptr, nullptr)) return falha("não há tela para abrir a janela");
  auto p = std::make_unique<impl>();
  if (!a.origemPermitida.empty()) {
    auto o = origemDe(a.origemPermitida);
    if (!o) return falha("origem permitida inválida: " + o.error());
    p->permitida = *o;
  }

  // Each window has its own profile: storage and cookies under the folder, the cache below it.
  std::error_code ec;
  std::filesystem::create_directories(a.perfil, ec);
  if (ec || !std::filesystem::is_directory(a.perfil, ec))
    return falha("não foi possível criar a pasta do perfil " + a.perfil.string() + ": " +
                 (ec ? ec.message() : std::string("não é uma pasta")));
  const std::string perfil = a.perfil.string(), cache = (a.perfil / "cache").string();
  p->dados.reset(WEBKIT_WEBSITE_DATA_MANAGER(webkit_website_data_manager_new(
      "base-data-directory", perfil.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
  if (!p->dados) return falha("não foi possível criar o perfil da página");
  // The launcher's own origin never goes through a proxy, whatever the environment says: what a proxy
  // answered there would run with the bridge.
  if (p->permitida) dispensarProxy(p->dados.get());
  else aplicarProxyAmbiente(p->dados.get());
  p->contexto.reset(a.enxuta ? contextoEnxuto(p->dados.get())
                             : webkit_web_context_new_with_website_data_manager(p->dados.get()));
  if (!p->contexto) return falha("não foi possível iniciar a página");
  // Memory: the document-viewer model turns off the back/forward page cache and keeps the memory cache
  // small. Checked: the launcher page is one page without history and loads its three files from
  // loopback, so nothing the player sees changes; the game window keeps the browser model.
  webkit_web_context_set_cache_model(p->contexto.get(), a.cache == modeloCache::documento
                                                            ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                            : WEBKIT_CACHE_MODEL_WEB_BROWSER);
  confiarCaExtra(p->contexto.get());
  p->conteudo.reset(webkit_user_content_manager_new());

  GObject* objeto = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p->contexto.get(),
                                          "user-content-manager", p->conteudo.get(), nullptr));
  if (!objeto || !WEBKIT_IS_WEB_VIEW(objeto)) return falha("não foi possível criar a página");
  p->vista = WEBKIT_WEB_VIEW(objeto);
  p->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* sobre = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(sobre), GTK_WIDGET(p->vista));  // the overlay now owns the view
  gtk_container_add(GTK_CONTAINER(p->janela), sobre);             // and the window the overlay
  p->downloads = std::make_unique<downloadsJanela>(p->contexto.get(), GTK_OVERLAY(sobre));
  auto* win = GTK_WINDOW(p->janela);
  gtk_window_set_title(win, a.titulo.c_str());
  gtk_window_set_default_size(win, a.largura, a.altura);
  definirIcone(win, a.icone);

  if (a.corFundo) pintarFundo(win, p->vista, *a.corFundo);

  WebKitSettings* ajustes = webkit_web_view_get_settings(p->vista);
  webkit_settings_set_enable_developer_extras(ajustes, FALSE);
  // Camera and microphone exist for the game's page (each use asks the player); not for the launcher's.
  webkit_settings_set_enable_media_stream(ajustes, !p->permitida);
  if (a.enxuta) desligarRecursos(ajustes, p->contexto.get());
  p->sessao = std::make_unique<sessaoNavegacao>();
  modoNavegacao modo;
  modo.confinada = p->permitida.has_value();
  p->nav = std::make_unique<navegacao>(win, GTK_OVERLAY(sobre), p->vista, modo, p->sessao.get());
  // A web process that dies leaves a blank window the player cannot use: end, without a message. Only
  // the one ended for the player's reload of a page that stopped responding is followed by the reload,
  // in a new one.
  p->sinaisVista.push_back(g_signal_connect(
      p->vista, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason motivo, gpointer dados) {
        auto* eu = static_cast<impl*>(dados);
        if (motivo == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && eu->nav && eu->nav->encerradoParaRecarregar()) return;
        std::_Exit(1);
      }),
      p.get()));

  // The close box ends the loop; the window only disappears, so that work still queued finds it alive.
  p->sinaisJanela.push_back(g_signal_connect(p->janela, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer dados) -> gboolean {
                     gtk_widget_hide(w);
                     static_cast<impl*>(dados)->terminado = true;
                     g_main_context_wakeup(nullptr);
                     return TRUE;
                   }),
                   p.get()));
  p->sinaisJanela.push_back(g_signal_connect(p->janela, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer vista) {
                     if (gtk_window_is_active(w)) gtk_widget_grab_focus(GTK_WIDGET(vista));
                   }),
                   p->vista));

  if (p->permitida) {
    p->sinaisConteudo.push_back(g_signal_connect(
        p->conteudo.get(), (std::string("script-message-with-reply-received::") + mundoPonte).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* r, gpointer dados)
                       -> gboolean {
          static_cast<impl*>(dados)->receber(valor, r);
          return TRUE;
        }),
        p.get()));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(p->conteudo.get(), mundoPonte,
                                                                                mundoPonte))
      return falha("não foi possível ligar a página ao launcher");
    impl* const q = p.get();
    p->ponte = std::make_unique<pontePagina>(*p->permitida, canalPagina, *q, [fila = p->fila](std::function<void()> t) {
      fila->despachar(std::move(t));
    });
    (void)p->ponte->instalar();  // the relay is there before the first name
    p->confinar();
  }

  if (a.centralizada) {
    // Resizable until `tamanho` says otherwise: cut to the work area now, so that no frame is larger.
    p->lugar = centradoNoPrimario(a.largura, a.altura, true);
    gtk_window_set_default_size(win, p->lugar->largura, p->lugar->altura);
    gtk_window_move(win, p->lugar->x, p->lugar->y);
  }
  gtk_widget_show_all(p->janela);
  if (a.enxuta) p->recolher = std::make_unique<recolhimento>(win, sobre, GTK_WIDGET(p->vista));
  return std::unique_ptr<janela>(new janela(std::move(p)));
}

janela::janela(std::unique_ptr<impl> p) : p_(std::move(p)) {}
janela::~janela() { p_->dono.verificar("janela::~janela"); }

void janela::tamanho(int largura, int altura, restricao r) {
  p_->dono.verificar("janela::tamanho");
  auto* win = GTK_WINDOW(p_->janela);
  auto* vista = GTK_WIDGET(p_->vista);
  // Inside the monitor's work area: moved there, and cut to it unless the size is fixed.
  lugarJanela l{0, 0, largura, altura};
  if (p_->lugar) {
    l.x = p_->lugar->x;
    l.y = p_->lugar->y;
  } else {
    gtk_window_get_position(win, &l.x, &l.y);
  }
  l = encaixarNaTela(l, r != restricao::fixa);
  gtk_widget_set_size_request(vista, -1, -1);
  gtk_window_set_geometry_hints(win, nullptr, nullptr, GdkWindowHints(0));
  switch (r) {
    case restricao::fixa:
      // A window that cannot be resized takes its child's requested size: the client area is exact.
      gtk_widget_set_size_request(vista, l.largura, l.altura);
      gtk_window_set_resizable(win, FALSE);
      break;
    case restricao::minima:
      gtk_widget_set_size_request(vista, l.largura, l.altura);
      gtk_window_set_resizable(win, TRUE);
      break;
    case restricao::maxima: {
      GdkGeometry g{};
      g.max_width = largura;
      g.max_height = altura;
      gtk_window_set_geometry_hints(win, nullptr, &g, GDK_HINT_MAX_SIZE);
      gtk_window_set_resizable(win, TRUE);
      break;
    }
    case restricao::nenhuma:
      gtk_window_set_resizable(win, TRUE);
      break;
  }
  gtk_window_move(win, l.x, l.y);
  gtk_window_resize(win, l.largura, l.altura);
  p_->lugar = l;
}

resultado<> janela::vincular(const std::string& nome, operacao op, const std::string& fila) {
  p_->dono.verificar("janela::vincular");
  return vincularNaPonte(p_->ponte.get(), nome, std::move(op), fila);
}

void janela::navegar(const std::string& url) {
  p_->dono.verificar("janela::navegar");
  p_->pedidaPeloHost = url;
  if (p_->downloads) p_->downloads->navegou(p_->vista);  // a load the page did not make: its first download is free again
  webkit_web_view_load_uri(p_->vista, url.c_str());
}

void janela::rodar() {
  p_->dono.verificar("janela::rodar");
  // Each `terminar` (or the close box) ends one run, also one that has not started yet.
  while (!p_->terminado.exchange(false)) g_main_context_iteration(nullptr, TRUE);
}

void janela::despachar(std::function<void()> trabalho) { p_->fila->despachar(std::move(trabalho)); }

void janela::avaliar(const std::string& script) {
  p_->dono.verificar("janela::avaliar");
  webkit_web_view_evaluate_javascript(p_->vista, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void janela::terminar() {
  p_->terminado = true;
  g_main_context_wakeup(nullptr);  // a loop blocked waiting for events sees the flag
}

void janela::destruir() {
  p_->dono.verificar("janela::destruir");
  gtk_widget_hide(p_->janela);
  terminar();
}

// WebKitGTK is linked into the launcher: it is there whenever there is a display to use it on (without
// one, nothing an update brings could open a window either). A view that cannot be made is an error of
// criar, never a window without one.
bool janela::motorInstalado() { return gtk_init_check(nullptr, nullptr); }
faltaVista janela::semVista() const { return faltaVista::nenhuma; }

// WebKitGTK takes no hold on a profile folder that would refuse another process: nothing to hand over.
bool janela::soltarNavegador(std::chrono::milliseconds) { return true; }
void janela::retomarNavegador() {}

}  // namespace brasaforte
