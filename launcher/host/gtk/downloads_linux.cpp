// Downloads of a window and the notice that tells the player where they went (downloads_linux.hpp).
// Touches the player's Downloads folder only, through reservarDownload.
//
// Left to itself WebKit saves in the desktop's Downloads folder, or in $HOME itself when none is set,
// and a name that exists already fails the download, whose clean-up then deletes the player's file of
// that name. Here every download gets a file that we have just created, empty and exclusively, and
// WebKit may only replace that file.
//
// Several downloads from one page, as Chromium (and so WebView2) keeps them in check: one is free per
// gesture of the player in the page's view (a button or key press there) and per load the host asked
// for; one more without a gesture in between holds its download (before any file is made: the
// destination is decided asynchronously) and asks the player. While the question is open, every other
// download that is not free is refused at once, so a page that starts downloads in a loop makes neither
// files nor a growing queue. The answer holds for the page's site until the window closes.
#include "downloads_linux.hpp"

#include "downloads.hpp"
#include "pergunta_linux.hpp"

#include <utility>

namespace brasaforte {

namespace {

resultado<std::filesystem::path> pastaDoJogador() {
  const char* especial = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return pastaDownloads(g_get_home_dir(), especial ? especial : "");
}

std::string nomeDe(const std::string& caminho) { return std::filesystem::path(caminho).filename().string(); }

}  // namespace

downloadsJanela::downloadsJanela(WebKitWebContext* contexto, GtkOverlay* sobre) : contexto_(contexto) {
  barra_ = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(barra_), GTK_MESSAGE_INFO);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(barra_), TRUE);
  rotulo_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(rotulo_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_selectable(GTK_LABEL(rotulo_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(rotulo_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(barra_))), rotulo_);
  gtk_widget_show(rotulo_);  // the bar's own showing below does not reach it
  gtk_widget_set_valign(barra_, GTK_ALIGN_END);
  gtk_widget_set_no_show_all(barra_, TRUE);  // hidden until there is something to say
  g_signal_connect(barra_, "response",
                   G_CALLBACK(+[](GtkInfoBar* b, gint, gpointer) { gtk_widget_hide(GTK_WIDGET(b)); }), nullptr);
  gtk_overlay_add_overlay(sobre, barra_);

  const auto pergunta = novaBarraPergunta(G_CALLBACK(+[](GtkInfoBar*, gint r, gpointer eu) {
                                            static_cast<downloadsJanela*>(eu)->responder(r == GTK_RESPONSE_ACCEPT);
                                          }),
                                          this);
  barraPergunta_ = pergunta.barra;
  textoPergunta_ = pergunta.texto;
  gtk_widget_set_valign(barraPergunta_, GTK_ALIGN_END);
  gtk_overlay_add_overlay(sobre, barraPergunta_);

  sinal_ = g_signal_connect(contexto_, "download-started",
                            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer eu) {
                              static_cast<downloadsJanela*>(eu)->iniciado(d);
                            }),
                            this);
}

downloadsJanela::~downloadsJanela() {
  g_signal_handler_disconnect(contexto_, sinal_);
  g_signal_handlers_disconnect_by_data(barraPergunta_, this);
  for (auto& [v, a] : vistas_) {
    g_signal_handlers_disconnect_by_data(v, this);
    g_object_weak_unref(G_OBJECT(v), vistaSumiu, this);
  }
  for (auto& [d, e] : emCurso_) {
    g_signal_handlers_disconnect_by_data(d, this);
    webkit_download_cancel(d);
  }
}

void downloadsJanela::avisar(const std::string& texto) {
  gtk_label_set_text(GTK_LABEL(rotulo_), texto.c_str());
  gtk_widget_set_tooltip_text(rotulo_, texto.c_str());  // the whole text when the bar cuts it
  gtk_widget_show(barra_);
}

void downloadsJanela::iniciado(WebKitDownload* d) {
  emCurso_.emplace(d, emCurso{gobj<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(d))), {}, {}, false});
  g_signal_connect(d, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* sugerido, gpointer eu) -> gboolean {
                     return static_cast<downloadsJanela*>(eu)->decidir(d, sugerido);
                   }),
                   this);
  g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* erro, gpointer eu) {
                     static_cast<downloadsJanela*>(eu)->falhou(d, erro);
                   }),
                   this);
  g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer eu) {
                     static_cast<downloadsJanela*>(eu)->terminou(d);
                   }),
                   this);
}

void downloadsJanela::navegou(WebKitWebView* vista) {
  if (auto v = vistas_.find(vista); v != vistas_.end()) v->second.livre = true;
}

downloadsJanela::vistaAcompanhada& downloadsJanela::acompanhar(WebKitWebView* v) {
  if (auto a = vistas_.find(v); a != vistas_.end()) return a->second;
  // A press in the view is the player's gesture: WebKit hears of it only after these handlers, so the
  // download it starts finds the view free again.
  const auto gesto = +[](GtkWidget* w, GdkEvent* e, gpointer eu) -> gboolean {
    auto& vistas = static_cast<downloadsJanela*>(eu)->vistas_;
    const bool tecla = e->type == GDK_KEY_PRESS && !e->key.is_modifier;
    if (e->type == GDK_BUTTON_PRESS || tecla)
      if (auto a = vistas.find(WEBKIT_WEB_VIEW(w)); a != vistas.end()) a->second.livre = true;
    return FALSE;
  };
  g_signal_connect(v, "button-press-event", G_CALLBACK(gesto), this);
  g_signal_connect(v, "key-press-event", G_CALLBACK(gesto), this);
  g_object_weak_ref(G_OBJECT(v), vistaSumiu, this);
  return vistas_[v];
}

void downloadsJanela::vistaSumiu(gpointer eu, GObject* vista) {
  static_cast<downloadsJanela*>(eu)->vistas_.erase(reinterpret_cast<WebKitWebView*>(vista));
}

downloadsJanela::veredito downloadsJanela::julgar(WebKitDownload* d, std::string& origem) {
  WebKitWebView* v = webkit_download_get_web_view(d);
  if (!v) return veredito::salvar;  // not a page's: the host's own
  origem = origemDaPagina(webkit_web_view_get_uri(v));
  auto& a = acompanhar(v);
  if (a.livre) {
    a.livre = false;
    return veredito::salvar;
  }
  if (const auto r = decisoes_.find(origem); r != decisoes_.end()) return r->second ? veredito::salvar : veredito::recusar;
  return pergunta_ ? veredito::recusar : veredito::perguntar;
}

bool downloadsJanela::decidir(WebKitDownload* d, const char* sugerido) {
  auto e = emCurso_.find(d);
  if (e == emCurso_.end()) return false;
  std::string origem;
  switch (julgar(d, origem)) {
    case veredito::salvar:
      salvar(d, e->second, sugerido);
      break;
    case veredito::recusar:
      recusar(d, e->second);
      break;
    case veredito::perguntar:
      // Held: WebKit waits for a destination (or a cancel) before it writes anything.
      e->second.sugerido = sugerido ? sugerido : "";
      pergunta_ = pergunta{origem, d};
      perguntar(origem);
      break;
  }
  return true;
}

void downloadsJanela::perguntar(const std::string& origem) {
  const std::string quem = origem.empty() ? std::string("Esta página") : "O site " + origem;
  const std::string texto = quem + " quer baixar vários arquivos. Permitir downloads múltiplos?";
  gtk_label_set_text(GTK_LABEL(textoPergunta_), texto.c_str());
  gtk_widget_show(barraPergunta_);
}

void downloadsJanela::responder(bool permitir) {
  gtk_widget_hide(barraPergunta_);
  if (!pergunta_) return;
  const pergunta p = *std::exchange(pergunta_, std::nullopt);
  decisoes_[p.origem] = permitir;
  if (!p.download) return;
  auto e = emCurso_.find(p.download);
  if (e == emCurso_.end()) return;
  if (permitir)
    salvar(p.download, e->second, e->second.sugerido.c_str());
  else
    recusar(p.download, e->second);
}

void downloadsJanela::recusar(WebKitDownload* d, emCurso& e) {
  e.falhou = true;  // nothing to tell: no file was made
  webkit_download_cancel(d);
}

void downloadsJanela::salvar(WebKitDownload* d, emCurso& e, const char* sugerido) {
  auto pasta = pastaDoJogador();
  auto reservado = pasta ? reservarDownload(*pasta, sugerido ? sugerido : "") : std::move(pasta);
  if (!reservado) {
    avisar("Não foi possível salvar o download: " + reservado.error());
    e.falhou = true;
    webkit_download_cancel(d);
    return;
  }
  e.destino = reservado->string();
  // The file is ours, just made and empty: WebKit may write over it, and nothing else. This API takes
  // the destination as a file URI.
  textoG uri(g_filename_to_uri(e.destino.c_str(), nullptr, nullptr));
  if (!uri) {
    avisar("Não foi possível salvar o download em " + e.destino);
    e.falhou = true;
    webkit_download_cancel(d);
    return;
  }
  webkit_download_set_allow_overwrite(d, TRUE);
  webkit_download_set_destination(d, uri.get());
  avisar("Baixando " + nomeDe(e.destino) + " para " + reservado->parent_path().string() + "…");
}

void downloadsJanela::falhou(WebKitDownload* d, GError* erro) {
  auto e = emCurso_.find(d);
  if (e == emCurso_.end() || e->second.falhou) return;  // already told why
  e->second.falhou = true;
  const bool cancelado = g_error_matches(erro, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  const std::string nome = e->second.destino.empty() ? std::string("o arquivo") : nomeDe(e->second.destino);
  avisar(cancelado ? "O download de " + nome + " foi cancelado." : "O download de " + nome + " falhou.");
}

void downloadsJanela::terminou(WebKitDownload* d) {
  auto e = emCurso_.extract(d);
  if (e.empty()) return;
  if (pergunta_ && pergunta_->download == d) pergunta_->download = nullptr;  // the question still stands for the site
  g_signal_handlers_disconnect_by_data(d, this);
  if (!e.mapped().falhou) avisar("Download concluído: " + e.mapped().destino);
}

}  // namespace brasaforte
