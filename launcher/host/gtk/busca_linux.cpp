// The find bar of one GTK view (busca_linux.hpp). Touches only its bar's widgets, the view's find
// controller and the view's focus.
#include "busca_linux.hpp"

#include <string>
#include <string_view>

#include "glib_ptr_linux.hpp"

namespace brasaforte {

namespace {

// The swapped connection passes `dados` as the handler's first argument, so the click lambdas can
// take just a buscaPagina*. The pointer is held raw: the object must be alive whenever a click can
// arrive.
GtkWidget* botao(const char* rotulo, GCallback clique, gpointer dados) {
  GtkWidget* b = gtk_button_new_with_label(rotulo);
  g_signal_connect_swapped(b, "clicked", clique, dados);
  return b;
}

}  // namespace

buscaPagina::buscaPagina(WebKitWebView* vista, GtkBox* topo) : vista_(vista) {
  barra_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(barra_, "localizar");
  gtk_widget_set_halign(barra_, GTK_ALIGN_END);
  gtk_widget_set_margin_end(barra_, 16);
  {
    // Our reference to the provider ends with this block; the style context keeps its own. Added
    // to this one context, the rule styles the bar and not its children or the rest of the window.
    gobj<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(),
                                    "#localizar{background-color:@theme_bg_color;padding:6px;"
                                    "border:1px solid @borders;border-top:none;border-radius:0 0 6px 6px}",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(barra_), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  campo_ = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(campo_), "Localizar na página");
  gtk_entry_set_width_chars(GTK_ENTRY(campo_), 24);
  resultado_ = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(barra_), gtk_label_new("Localizar:"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barra_), campo_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barra_), botao("Anterior", G_CALLBACK(+[](buscaPagina* eu) { eu->localizar(true); }), this),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barra_), botao("Próxima", G_CALLBACK(+[](buscaPagina* eu) { eu->localizar(false); }), this),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(barra_), resultado_, FALSE, FALSE, 0);
  GtkWidget* fechar = botao("Fechar", G_CALLBACK(+[](buscaPagina* eu) { eu->fechar(); }), this);
  gtk_box_pack_start(GTK_BOX(barra_), fechar, FALSE, FALSE, 0);
  // The order matters: show_all marks the children visible, hide then takes back the bar alone, so
  // a later plain show of the bar brings up everything in it. With no-show-all set last, a
  // show_all on the window leaves the bar hidden; set first, it would have stopped the call above
  // too.
  gtk_widget_show_all(barra_);
  gtk_widget_hide(barra_);
  gtk_widget_set_no_show_all(barra_, TRUE);
  gtk_box_pack_start(topo, barra_, FALSE, FALSE, 0);

  g_signal_connect(campo_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer eu) {
                     static_cast<buscaPagina*>(eu)->localizar(false);
                   }),
                   this);
  g_signal_connect(campo_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer dados) -> gboolean {
                     auto* eu = static_cast<buscaPagina*>(dados);
                     // Keeps only the real modifiers, so Caps Lock or Num Lock being on does not
                     // stop Enter from working.
                     const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
                     switch (e->keyval) {
                       case GDK_KEY_Return:
                       case GDK_KEY_KP_Enter:
                       case GDK_KEY_ISO_Enter:
                         // Plain Enter gives mods 0 and goes forward, Shift+Enter goes back;
                         // Ctrl+Enter and the like fall through to the entry's own handling.
                         if (mods != 0 && mods != GDK_SHIFT_MASK) return FALSE;
                         eu->localizar(mods == GDK_SHIFT_MASK);
                         return TRUE;
                       case GDK_KEY_Escape:
                         eu->fechar();
                         return TRUE;
                       default:
                         return FALSE;
                     }
                   }),
                   this);

  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  // Counts arrive later, from the count_matches call in localizar, not from the search itself.
  sinalContagem_ = g_signal_connect(fc, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint n, gpointer eu) {
                                      const std::string t = n == 0   ? std::string("Nenhum resultado")
                                                            : n == 1 ? std::string("1 resultado")
                                                                     : std::to_string(n) + " resultados";
                                      gtk_label_set_text(GTK_LABEL(static_cast<buscaPagina*>(eu)->resultado_), t.c_str());
                                    }),
                                    this);
  g_signal_connect(fc, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer eu) {
                     gtk_label_set_text(GTK_LABEL(static_cast<buscaPagina*>(eu)->resultado_), "Nenhum resultado");
                   }),
                   this);
}

// The find controller belongs to the view, which outlives this object, so handlers left on it
// would be called with a dangling pointer.
buscaPagina::~buscaPagina() {
  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  g_signal_handler_disconnect(fc, sinalContagem_);
  g_signal_handlers_disconnect_by_data(fc, this);
}

bool buscaPagina::aberta() const { return gtk_widget_get_visible(barra_); }

// The bar is shown before localizar is called: on a closed bar localizar calls back here, and the
// two would recurse without end.
void buscaPagina::abrir() {
  gtk_widget_show(barra_);
  gtk_widget_grab_focus(campo_);  // selects what was searched last, to type over it
  if (gtk_entry_get_text_length(GTK_ENTRY(campo_)) > 0) localizar(false);
}

// The text stays in the field, which is what lets abrir repeat the search.
void buscaPagina::fechar() {
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(vista_));
  gtk_label_set_text(GTK_LABEL(resultado_), "");
  gtk_widget_hide(barra_);
  gtk_widget_grab_focus(GTK_WIDGET(vista_));
}

void buscaPagina::localizar(bool paraTras) {
  // abrir already searches for any text left in the field, so this returns without a second
  // search. That first search runs forward even when `paraTras` is true.
  if (!aberta()) {
    abrir();
    return;
  }
  WebKitFindController* fc = webkit_web_view_get_find_controller(vista_);
  const char* texto = gtk_entry_get_text(GTK_ENTRY(campo_));
  // An emptied field ends the search, or the highlights and count of the last text would linger.
  if (!texto || !*texto) {
    webkit_find_controller_search_finish(fc);
    gtk_label_set_text(GTK_LABEL(resultado_), "");
    return;
  }
  const char* anterior = webkit_find_controller_get_search_text(fc);
  // Unchanged text means a step, not a new search: typing "gol" searches "g", "go" and "gol" in
  // turn, and Enter then moves on from the current match. The count on show still holds, so it is
  // not asked for again.
  if (anterior && std::string_view(anterior) == texto) {
    if (paraTras) webkit_find_controller_search_previous(fc);
    else webkit_find_controller_search_next(fc);
    return;
  }
  guint opcoes = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (paraTras) opcoes |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  // G_MAXUINT sets no practical limit on matches. Both calls take the same text and options, so
  // the number shown agrees with what is highlighted.
  webkit_find_controller_search(fc, texto, opcoes, G_MAXUINT);
  webkit_find_controller_count_matches(fc, texto, opcoes, G_MAXUINT);
}

}  // namespace brasaforte
