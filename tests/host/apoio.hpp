// Test support for the window host: a loopback page server, a throw-away profile folder, the view of the
// open window, and running the loop until the page reports through its title.
#pragma once

#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "janela.hpp"

namespace brasaforte::teste {

// Serves fixed pages by path on 127.0.0.1, port chosen by the system.
class servidorPaginas {
 public:
  servidorPaginas() {
    s_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard trava(m_);
      auto p = paginas_.find(req.path);
      if (p == paginas_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(p->second, "text/html; charset=utf-8");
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
    std::lock_guard trava(m_);
    paginas_[caminho] = std::move(html);
  }
  int porta() const { return porta_; }
  std::string origem(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(porta_);
  }

 private:
  httplib::Server s_;
  std::mutex m_;
  std::map<std::string, std::string> paginas_;
  int porta_ = 0;
  std::thread t_;
};

// A profile folder that goes with the test.
struct pastaTemporaria {
  std::filesystem::path caminho;
  pastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "janela-XXXXXX").string();
    caminho = mkdtemp(modelo.data());
  }
  ~pastaTemporaria() {
    std::error_code e;
    std::filesystem::remove_all(caminho, e);
  }
};

// The web view of the window that is open now (tests open one at a time).
inline WebKitWebView* vistaAberta() {
  WebKitWebView* vista = nullptr;
  GList* janelas = gtk_window_list_toplevels();
  for (GList* i = janelas; i; i = i->next) {
    GtkWidget* filho = GTK_IS_BIN(i->data) ? gtk_bin_get_child(GTK_BIN(i->data)) : nullptr;
    if (filho && WEBKIT_IS_WEB_VIEW(filho) && gtk_widget_get_visible(GTK_WIDGET(i->data)))
      vista = WEBKIT_WEB_VIEW(filho);
  }
  g_list_free(janelas);
  return vista;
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
