// The ordinary browser behaviour of a GTK window's web view (janela.hpp), wired together: the session a
// window shares with its pop-ups, and the behaviours of one view. Each behaviour has a file of its own:
// where a window goes (colocacao_gtk), pop-ups (popups_gtk), the find bar (busca_gtk), permission
// questions (permissoes_gtk), keys with full screen (teclas_gtk) and the question about a page that stops
// responding (sem_resposta_gtk). This part makes the bars' column
// over the view and the behaviours, and turns the page's context menu off; it touches nothing else.
// Internal to the GTK backend. A page that fails to load shows WebKit's own error page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace brasaforte {

// How a view behaves beyond what every view does.
struct modoNavegacao {
  // The launcher's window: it opens no pop-ups, grants no permission (nor pointer lock), and has no
  // history or full-screen keys. Everything else (reload, zoom, find, print) it keeps.
  bool confinada = false;
};

// What a window and the pop-ups it opened share, for the life of the window: the player's answers to
// permission requests (by origin, for the session; permissoes_linux.cpp) and the open pop-ups, which go
// with it (popups_linux.cpp).
class sessaoNavegacao {
 public:
  enum class permissao { notificacoes, localizacao, camera, microfone };

  sessaoNavegacao();
  ~sessaoNavegacao();  // closes every pop-up still open
  sessaoNavegacao(const sessaoNavegacao&) = delete;
  sessaoNavegacao& operator=(const sessaoNavegacao&) = delete;

  std::optional<bool> decisao(const std::string& origem, permissao p) const;
  void decidir(const std::string& origem, permissao p, bool permitida);

  // Creates the view of a pop-up asked for by `abridor` (hidden until the page is ready to show it).
  WebKitWebView* abrirPopup(WebKitWebView* abridor);

  // The window's view and its pop-ups share one web process. While one of them ends it so that a page
  // that stopped responding is reloaded, every view of the session sees that end as no failure.
  bool recarregando() const { return recarregando_; }
  void marcarRecarga(bool sim) { recarregando_ = sim; }

 private:
  struct popup;
  void mostrar(popup* p);
  void fecharDepois(popup* p);  // from one of its own signals: removed once the signal is over

  std::map<std::pair<std::string, permissao>, bool> decisoes_;
  std::list<std::unique_ptr<popup>> popups_;
  bool recarregando_ = false;
  std::shared_ptr<sessaoNavegacao*> eu_ = std::make_shared<sessaoNavegacao*>(this);  // for work queued on the loop
};

class permissoesVista;
class buscaPagina;
class teclasVista;
class gestosPopup;
class semRespostaVista;

// The behaviour of one view inside one window: `sobre` is the overlay that holds the view, where the
// find and permission bars are laid. All of them, and `sessao`, must outlive this object.
class navegacao {
 public:
  navegacao(GtkWindow* janela, GtkOverlay* sobre, WebKitWebView* vista, modoNavegacao modo, sessaoNavegacao* sessao);
  ~navegacao();
  navegacao(const navegacao&) = delete;
  navegacao& operator=(const navegacao&) = delete;

  // True while the session ends its web process so that its pages are reloaded in a new one (the
  // player's answer to a page that stopped responding); any other end of it is a failure.
  bool encerradoParaRecarregar() const;

 private:
  WebKitWebView* vista_;
  sessaoNavegacao* sessao_;
  gulong sinalMenu_ = 0;
  std::unique_ptr<permissoesVista> permissoes_;
  std::unique_ptr<buscaPagina> busca_;
  std::unique_ptr<teclasVista> teclas_;  // uses busca_: made after it, gone before it
  std::unique_ptr<gestosPopup> gestos_;  // none in a confined window
  std::unique_ptr<semRespostaVista> semResposta_;
};

}  // namespace brasaforte
