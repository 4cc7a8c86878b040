// Downloads of a window and the notice that tells the player where they went (downloads_gtk.hpp).
// Touches the player's Downloads folder only, through reservarDownload.
//
// Left to itself WebKit saves in the desktop's Downloads folder, or in $HOME itself when none is set,
// and a name that exists already fails the download, whose clean-up then deletes the player's file of
// that name. Here every download gets a file that we have just created, empty and exclusively, and
// WebKit may only replace that file.
#include "downloads_gtk.hpp"

#include "downloads.hpp"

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
  // Hidden until there is something to say, and folded too: a GTK 3 info bar that is shown again
  // after being hidden may stay blank unless it is also unfolded.
  gtk_widget_set_no_show_all(barra_, TRUE);
  gtk_info_bar_set_revealed(GTK_INFO_BAR(barra_), FALSE);
  g_signal_connect(barra_, "response", G_CALLBACK(+[](GtkInfoBar* b, gint, gpointer) {
                     gtk_info_bar_set_revealed(b, FALSE);
                     gtk_widget_hide(GTK_WIDGET(b));
                   }),
                   nullptr);
  gtk_overlay_add_overlay(sobre, barra_);

  sinal_ = g_signal_connect(contexto_, "download-started",
                            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer eu) {
                              static_cast<downloadsJanela*>(eu)->iniciado(d);
                            }),
                            this);
}

downloadsJanela::~downloadsJanela() {
  g_signal_handler_disconnect(contexto_, sinal_);
  for (auto& [d, e] : emCurso_) {
    g_signal_handlers_disconnect_by_data(d, this);
    webkit_download_cancel(d);
  }
}

void downloadsJanela::avisar(const std::string& texto) {
  gtk_label_set_text(GTK_LABEL(rotulo_), texto.c_str());
  gtk_widget_set_tooltip_text(rotulo_, texto.c_str());  // the whole text when the bar cuts it
  gtk_widget_show(barra_);
  gtk_info_bar_set_revealed(GTK_INFO_BAR(barra_), TRUE);
}

void downloadsJanela::iniciado(WebKitDownload* d) {
  emCurso_.emplace(d, emCurso{gobj<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(d))), {}, false});
  g_signal_connect(d, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar* sugerido, gpointer eu) -> gboolean {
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

bool downloadsJanela::decidir(WebKitDownload* d, const char* sugerido) {
  auto e = emCurso_.find(d);
  if (e == emCurso_.end()) return false;
  auto pasta = pastaDoJogador();
  auto reservado = pasta ? reservarDownload(*pasta, sugerido ? sugerido : "") : std::move(pasta);
  if (!reservado) {
    avisar("Não foi possível salvar o download: " + reservado.error());
    e->second.falhou = true;
    webkit_download_cancel(d);
    return true;
  }
  e->second.destino = reservado->string();
  // The file is ours, just made and empty: WebKit may write over it, and nothing else.
  webkit_download_set_allow_overwrite(d, TRUE);
  webkit_download_set_destination(d, e->second.destino.c_str());
  avisar("Baixando " + nomeDe(e->second.destino) + " para " + reservado->parent_path().string() + "…");
  return true;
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
  g_signal_handlers_disconnect_by_data(d, this);
  if (!e.mapped().falhou) avisar("Download concluído: " + e.mapped().destino);
}

}  // namespace brasaforte
