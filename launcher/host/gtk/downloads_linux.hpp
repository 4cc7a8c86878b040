// The downloads of one window (any frame, any page, its pop-ups too): saved only inside the player's
// Downloads folder, under a name that replaces nothing (downloads.hpp), with a notice at the foot of the
// window that says where each one went. As browsers do, a page gets one download per gesture of the
// player (a click or key in its view) or load by the host; a further automatic one asks the player
// "Permitir downloads múltiplos?" (Permitir / Negar), and the answer holds for that site for the
// window's session. Internal to the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "glib_ptr_linux.hpp"

namespace brasaforte {

class downloadsJanela {
 public:
  // Takes over every download of `contexto` and lays its notice and question bars over `sobre`, the
  // overlay that holds the view. Both must outlive this object.
  downloadsJanela(WebKitWebContext* contexto, GtkOverlay* sobre);
  ~downloadsJanela();  // downloads still running are cancelled (their unfinished file goes)
  downloadsJanela(const downloadsJanela&) = delete;
  downloadsJanela& operator=(const downloadsJanela&) = delete;

  // The host loaded a page in `vista` itself: its next download counts as the first again.
  void navegou(WebKitWebView* vista);

 private:
  struct emCurso {
    gobj<WebKitDownload> download;
    std::string destino;   // "" until a file was reserved
    std::string sugerido;  // the name the site suggested, kept while the player is asked
    bool falhou = false;   // its end is already told, or is not to be told (refused)
  };
  // A view that has downloaded: whether its page may start one more without asking.
  struct vistaAcompanhada {
    bool livre = true;
  };
  struct pergunta {
    std::string origem;
    WebKitDownload* download = nullptr;  // held until the answer; null once it ended
  };
  enum class veredito { salvar, recusar, perguntar };

  void avisar(const std::string& texto);
  void iniciado(WebKitDownload* d);
  bool decidir(WebKitDownload* d, const char* sugerido);
  veredito julgar(WebKitDownload* d, std::string& origem);
  void salvar(WebKitDownload* d, emCurso& e, const char* sugerido);
  void recusar(WebKitDownload* d, emCurso& e);
  void perguntar(const std::string& origem);
  void responder(bool permitir);
  vistaAcompanhada& acompanhar(WebKitWebView* v);
  static void vistaSumiu(gpointer eu, GObject* vista);  // a weak reference's notice
  void falhou(WebKitDownload* d, GError* erro);
  void terminou(WebKitDownload* d);

  WebKitWebContext* contexto_;
  gulong sinal_ = 0;
  GtkWidget* barra_;          // owned by the overlay
  GtkWidget* rotulo_;         // inside the bar
  GtkWidget* barraPergunta_;  // owned by the overlay
  GtkWidget* textoPergunta_;  // inside it
  std::map<WebKitDownload*, emCurso> emCurso_;
  std::map<WebKitWebView*, vistaAcompanhada> vistas_;
  std::map<std::string, bool> decisoes_;  // the player's answers, by site
  std::optional<pergunta> pergunta_;      // one question at a time
};

}  // namespace brasaforte
