// Test support for the window host: a loopback page server that logs what it is asked, a throw-away
// profile folder (apoio/pasta_temporaria.hpp), the view of the open window and its notice, and running
// the loop until the page reports through its title.
#pragma once

#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "janela.hpp"

namespace brasaforte::teste {

// Serves fixed answers by path on 127.0.0.1, port chosen by the system, and logs every path asked for.
class servidorPaginas {
 public:
  struct resposta {
    int status = 200;
    std::string corpo;
    std::string tipo = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> cabecalhos;
  };

  servidorPaginas() {
    s_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard trava(m_);
      pedidos_.push_back(req.path);
      auto p = respostas_.find(req.path);
      if (p == respostas_.end()) {
        res.status = 404;
        return;
      }
      res.status = p->second.status;
      for (const auto& [nome, valor] : p->second.cabecalhos) res.set_header(nome, valor);
      res.set_content(p->second.corpo, p->second.tipo);
    });
    porta_ = s_.bind_to_any_port("127.0.0.1");
    t_ = std::thread([this] { s_.listen_after_bind(); });
    while (!s_.is_running()) std::this_thread::yield();
  }
  ~servidorPaginas() {
    s_.stop();
    t_.join();
  }
  void pagina(const std::string& caminho, std::string html) {
    resposta r;
    r.corpo = std::move(html);
    responder(caminho, std::move(r));
  }
  void responder(const std::string& caminho, resposta r) {
    std::lock_guard trava(m_);
    respostas_[caminho] = std::move(r);
  }
  std::vector<std::string> pedidos() {
    std::lock_guard trava(m_);
    return pedidos_;
  }
  int porta() const { return porta_; }
  std::string origem(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(porta_);
  }

 private:
  httplib::Server s_;
  std::mutex m_;
  std::map<std::string, resposta> respostas_;
  std::vector<std::string> pedidos_;
  int porta_ = 0;
  std::thread t_;
};

// The view inside a window's single-child containers (the window, the overlay that holds it).
inline WebKitWebView* vistaDe(GtkWidget* janela) {
  GtkWidget* filho = janela;
  while (filho && !WEBKIT_IS_WEB_VIEW(filho)) filho = GTK_IS_BIN(filho) ? gtk_bin_get_child(GTK_BIN(filho)) : nullptr;
  return filho ? WEBKIT_WEB_VIEW(filho) : nullptr;
}

// The web view of the window that is open now (tests open one at a time).
inline WebKitWebView* vistaAberta() {
  WebKitWebView* vista = nullptr;
  GList* janelas = gtk_window_list_toplevels();
  for (GList* i = janelas; i; i = i->next) {
    WebKitWebView* v = vistaDe(GTK_WIDGET(i->data));
    if (v && gtk_widget_get_visible(GTK_WIDGET(i->data))) vista = v;
  }
  g_list_free(janelas);
  return vista;
}

// The text of the notice shown at the foot of `janela` (a revealed info bar), "" when none is shown.
inline std::string textoDoAviso(GtkWidget* w) {
  if (GTK_IS_INFO_BAR(w)) {
    if (!gtk_widget_get_visible(w) || !gtk_info_bar_get_revealed(GTK_INFO_BAR(w))) return "";
    GList* filhos = gtk_container_get_children(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(w))));
    std::string texto;
    for (GList* i = filhos; i; i = i->next)
      if (GTK_IS_LABEL(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data)))
        texto += gtk_label_get_text(GTK_LABEL(i->data));
    g_list_free(filhos);
    return texto;
  }
  std::string texto;
  if (GTK_IS_CONTAINER(w)) {
    GList* filhos = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* i = filhos; i; i = i->next) texto += textoDoAviso(GTK_WIDGET(i->data));
    g_list_free(filhos);
  }
  return texto;
}

// Sees the main-frame load failures of every view while it lives, before any handler of the view: WebKit's
// default handler then shows its own error page in place of the failed one and ends the signal there.
class falhasDeCarga {
 public:
  explicit falhasDeCarga(std::function<void(const GError*)> f) : f_(std::move(f)) {
    sinal_ = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
    id_ = g_signal_add_emission_hook(
        sinal_, 0,
        +[](GSignalInvocationHint*, guint n, const GValue* valores, gpointer eu) -> gboolean {
          if (n >= 4) static_cast<falhasDeCarga*>(eu)->f_(static_cast<const GError*>(g_value_get_boxed(&valores[3])));
          return TRUE;
        },
        this, nullptr);
  }
  ~falhasDeCarga() { g_signal_remove_emission_hook(sinal_, id_); }
  falhasDeCarga(const falhasDeCarga&) = delete;
  falhasDeCarga& operator=(const falhasDeCarga&) = delete;

 private:
  std::function<void(const GError*)> f_;
  guint sinal_ = 0;
  gulong id_ = 0;
};

// Runs the default main loop until `condicao` holds (true) or a 60-second hang guard ends (false); a
// 20 ms tick keeps the loop turning so that conditions outside GLib are looked at too.
inline bool rodarAte(const std::function<bool()>& condicao) {
  const gint64 limite = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  const guint tique = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!condicao() && g_get_monotonic_time() < limite) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tique);
  return condicao();
}

inline GtkWindow* janelaAberta() {
  WebKitWebView* v = vistaAberta();
  return v ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(v))) : nullptr;
}

// Runs the loop until the page's title changes to one that starts with `prefixo`; returns the rest of it
// (" " when nothing follows). A title already there does not count: it may be the previous page's. The time limit
// only guards against a hang: "TEMPO ESGOTADO" then.
inline std::string esperarTitulo(janela& w, const std::string& prefixo = "fim:") {
  struct estado {
    janela* w;
    std::string prefixo, titulo;
    bool esgotado = false;
  } e{&w, prefixo, {}};
  WebKitWebView* vista = vistaAberta();
  auto verificar = +[](WebKitWebView* v, GParamSpec*, gpointer dados) {
    auto* e = static_cast<estado*>(dados);
    const char* t = webkit_web_view_get_title(v);
    if (t && std::string(t).rfind(e->prefixo, 0) == 0 && e->titulo.empty()) {
      e->titulo = std::string(t).substr(e->prefixo.size());
      if (e->titulo.empty()) e->titulo = " ";
      e->w->terminar();
    }
  };
  const gulong sinal = g_signal_connect(vista, "notify::title", G_CALLBACK(verificar), &e);
  const guint guarda = g_timeout_add_seconds(
      60,
      [](gpointer dados) -> gboolean {
        auto* e = static_cast<estado*>(dados);
        e->esgotado = true;
        e->w->terminar();
        return G_SOURCE_REMOVE;
      },
      &e);
  w.rodar();
  g_signal_handler_disconnect(vista, sinal);
  if (!e.esgotado) g_source_remove(guarda);
  return e.esgotado && e.titulo.empty() ? "TEMPO ESGOTADO" : e.titulo;
}

}  // namespace brasaforte::teste
