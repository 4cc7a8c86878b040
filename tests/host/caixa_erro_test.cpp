// The error box: a GTK message dialog with the text as given, or the text on standard error when there
// is no display (the SemTela tests run with DISPLAY unset).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "caixa_erro.hpp"

namespace brasaforte {
namespace {

const char* texto = "O launcher precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.\n"
                    "Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft. %s %d";

TEST(SemTela, SemDisplayOTextoVaiParaOErroPadrao) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "run with DISPLAY unset";
  ::testing::internal::CaptureStderr();
  caixaErro(texto);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(texto) + "\n");
}

TEST(CaixaErro, MostraOTextoComIconeDeErroUmOkETituloBrasaforte) {
  struct visto {
    std::string titulo, mensagem;
    GtkMessageType tipo = GTK_MESSAGE_OTHER;
    bool achou = false;
  } v;
  // Reads the dialog once it is up, then presses OK.
  const guint fonte = g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        auto* v = static_cast<visto*>(p);
        GList* janelas = gtk_window_list_toplevels();
        for (GList* i = janelas; i; i = i->next) {
          if (!GTK_IS_MESSAGE_DIALOG(i->data) || !gtk_widget_get_visible(GTK_WIDGET(i->data))) continue;
          v->achou = true;
          v->titulo = gtk_window_get_title(GTK_WINDOW(i->data));
          gchar* m = nullptr;
          g_object_get(i->data, "text", &m, "message-type", &v->tipo, nullptr);
          v->mensagem = m ? m : "";
          g_free(m);
          gtk_dialog_response(GTK_DIALOG(i->data), GTK_RESPONSE_OK);
        }
        g_list_free(janelas);
        return v->achou ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &v);
  caixaErro(texto);
  if (!v.achou) g_source_remove(fonte);
  ASSERT_TRUE(v.achou);
  EXPECT_EQ(v.titulo, "Brasaforte");
  EXPECT_EQ(v.mensagem, texto);
  EXPECT_EQ(v.tipo, GTK_MESSAGE_ERROR);
}

}  // namespace
}  // namespace brasaforte
