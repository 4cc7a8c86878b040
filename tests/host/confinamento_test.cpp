// The launcher's window stays on its own origin and takes no drops, in a real web view under Xvfb; the
// game window, beside it, keeps a browser's behaviour for the very same actions.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio.hpp"

namespace brasaforte {
namespace {

// Runs the loop until the page's attempt to leave has ended one way or the other: "fora" when the other
// origin's page ran (it sets that title), "recusada" when the main frame's load was stopped by the
// window's policy. Both are events; nothing here waits for something not to happen.
std::string esperarSaida(janela& w) {
  struct estado {
    janela* w;
    std::string fim;
  } e{&w, {}};
  WebKitWebView* v = teste::vistaAberta();
  const gulong falhou = g_signal_connect(
      v, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* erro, gpointer p) {
        auto* e = static_cast<estado*>(p);
        if (g_error_matches(erro, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
            e->fim.empty()) {
          e->fim = "recusada";
          e->w->terminar();
        }
        return FALSE;
      }),
      &e);
  auto titulo = teste::esperarTitulo(w);
  g_signal_handler_disconnect(v, falhou);
  return e.fim.empty() ? titulo : e.fim;
}

std::unique_ptr<janela> abrir(const std::filesystem::path& perfil, const std::string& origemPermitida) {
  ajustesJanela a;
  a.largura = 600;
  a.altura = 400;
  a.perfil = perfil;
  a.centralizada = false;
  a.origemPermitida = origemPermitida;
  auto w = janela::criar(a);
  EXPECT_TRUE(w) << w.error();
  return w ? std::move(*w) : nullptr;
}

const char* paginaFora = "<script>document.title = 'fim:fora';</script>";

TEST(Confinamento, JanelaDoLauncherNaoNavegaParaOutraOrigemEADoJogoNavega) {
  teste::servidorPaginas servidor, outro;
  const std::string s = servidor.origem(), o = outro.origem(), l = servidor.origem("localhost");
  outro.pagina("/fora", paginaFora);
  servidor.pagina("/fora", paginaFora);  // reached as localhost: the same server under another origin
  servidor.responder("/redirecao", {.status = 302, .corpo = "", .tipo = "text/plain",
                                    .cabecalhos = {{"Location", o + "/fora"}}});
  const struct {
    const char* nome;
    std::string pagina;   // what the page at the allowed origin does on load
  } casos[] = {
      {"link", "<a id=a href='" + o + "/fora'>x</a><script>a.click();</script>"},
      {"script", "<script>location = '" + o + "/fora';</script>"},
      {"mesma porta, outro host", "<script>location = '" + l + "/fora';</script>"},
      {"formulário", "<form id=f action='" + o + "/fora'></form><script>f.submit();</script>"},
      {"atualização", "<meta http-equiv=refresh content='0;url=" + o + "/fora'>"},
      {"redirecionamento", "<script>location = '/redirecao';</script>"},
  };
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string caminho = "/caso/" + std::to_string(++i);
    servidor.pagina(caminho, c.pagina);
    for (const bool confinada : {false, true}) {
      SCOPED_TRACE(confinada ? "launcher" : "jogo");
      teste::pastaTemporaria perfil;
      auto w = abrir(perfil.caminho(), confinada ? s : "");
      ASSERT_TRUE(w);
      w->navegar(s + caminho);
      // The game window follows each of them, as a browser does; the launcher's stays where it is.
      EXPECT_EQ(esperarSaida(*w), confinada ? "recusada" : "fora");
      if (!confinada) continue;
      EXPECT_EQ(webkit_web_view_get_uri(teste::vistaAberta()), s + caminho);
      w->avaliar("document.title = 'fim:' + location.href;");
      EXPECT_EQ(teste::esperarTitulo(*w), s + caminho);
    }
  }
}

// A window to drag from, offering one URI as a link and as text.
class fonteDeArraste {
 public:
  explicit fonteDeArraste(std::string uri) : uri_(std::move(uri)) {
    janela_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela_), 200, 200);
    gtk_window_move(GTK_WINDOW(janela_), 1200, 100);
    GtkWidget* caixa = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(caixa), gtk_label_new("arraste daqui"));
    gtk_container_add(GTK_CONTAINER(janela_), caixa);
    static const GtkTargetEntry alvos[] = {{const_cast<char*>("text/uri-list"), 0, 0},
                                           {const_cast<char*>("text/plain"), 0, 1}};
    gtk_drag_source_set(caixa, GDK_BUTTON1_MASK, alvos, 2, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(caixa, "drag-data-get", G_CALLBACK(&fonteDeArraste::dar), this);
    g_signal_connect(caixa, "drag-failed",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer eu) -> gboolean {
                       static_cast<fonteDeArraste*>(eu)->recusado = true;
                       return TRUE;  // no animation back
                     }),
                     this);
    g_signal_connect(caixa, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer eu) {
                       static_cast<fonteDeArraste*>(eu)->terminado = true;
                     }),
                     this);
    gtk_widget_show_all(janela_);
  }
  ~fonteDeArraste() { gtk_widget_destroy(janela_); }

  // Drags with the real pointer (XTest, through xdotool) from this window onto the middle of `vista`,
  // running the loop until the drag has ended and xdotool has exited. false: it never ended.
  bool arrastarPara(WebKitWebView* vista) {
    int fx = 0, fy = 0, vx = 0, vy = 0;
    gdk_window_get_origin(gtk_widget_get_window(janela_), &fx, &fy);
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(vista)), &vx, &vy);
    vx += gtk_widget_get_allocated_width(GTK_WIDGET(vista)) / 2;
    vy += gtk_widget_get_allocated_height(GTK_WIDGET(vista)) / 2;
    auto n = [](int v) { return std::to_string(v); };
    const std::string comando = "/usr/bin/xdotool mousemove " + n(fx + 100) + " " + n(fy + 100) +
                                " sleep 0.3 mousedown 1 sleep 0.2 mousemove " + n(fx + 120) + " " + n(fy + 120) +
                                " sleep 0.2 mousemove " + n(fx + 60) + " " + n(fy + 140) + " sleep 0.2 mousemove " +
                                n(vx) + " " + n(vy) + " sleep 0.3 mousemove " + n(vx + 10) + " " + n(vy + 10) +
                                " sleep 0.3 mouseup 1";
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(comando.c_str(), nullptr, &argv, nullptr)) return false;
    struct estado {
      bool saiu = false;
    } e;
    GPid pid = 0;
    const bool iniciado =
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
    g_strfreev(argv);
    if (!iniciado) return false;
    g_child_watch_add(pid, +[](GPid p, gint, gpointer d) {
      g_spawn_close_pid(p);
      static_cast<estado*>(d)->saiu = true;
    }, &e);
    const gint64 limite = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;  // hang guard only
    while (!(e.saiu && terminado) && g_get_monotonic_time() < limite) g_main_context_iteration(nullptr, TRUE);
    return e.saiu && terminado;
  }

  bool recusado = false, terminado = false;

 private:
  static void dar(GtkWidget*, GdkDragContext*, GtkSelectionData* dados, guint tipo, guint, gpointer eu) {
    const std::string& uri = static_cast<fonteDeArraste*>(eu)->uri_;
    if (tipo == 0) {
      gchar* uris[] = {const_cast<gchar*>(uri.c_str()), nullptr};
      gtk_selection_data_set_uris(dados, uris);
    } else {
      gtk_selection_data_set_text(dados, uri.c_str(), -1);
    }
  }

  std::string uri_;
  GtkWidget* janela_;
};

TEST(Confinamento, JanelaDoLauncherRecusaOQueSeSoltaNelaEADoJogoAceita) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "xdotool não encontrado (scripts/install-deps)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));  // the source window comes before any janela
  teste::servidorPaginas servidor;
  const std::string s = servidor.origem();
  servidor.pagina("/", "<script>document.title = 'inicial';</script>");
  servidor.pagina("/largado", "<script>document.title = 'fim:largado';</script>");
  const struct {
    const char* nome;
    bool confinada;
    std::string uri;
  } casos[] = {
      {"link na janela do jogo", false, s + "/largado"},
      {"link na janela do launcher", true, s + "/largado"},
      {"javascript na janela do launcher", true, "javascript:document.title='fim:largado'"},
      {"arquivo na janela do launcher", true, "file:///etc/hostname"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fonteDeArraste fonte(c.uri);
    teste::pastaTemporaria perfil;
    auto w = abrir(perfil.caminho(), c.confinada ? s : "");
    ASSERT_TRUE(w);
    w->navegar(s + "/");
    ASSERT_EQ(teste::esperarTitulo(*w, "inicial"), " ");
    WebKitWebView* vista = teste::vistaAberta();
    ASSERT_TRUE(fonte.arrastarPara(vista)) << "o arraste não terminou";
    if (!c.confinada) {
      EXPECT_FALSE(fonte.recusado);
      EXPECT_EQ(teste::esperarTitulo(*w), "largado");
      continue;
    }
    EXPECT_TRUE(fonte.recusado) << "a janela do launcher aceitou o que foi solto";
    w->avaliar("document.title = 'fim:' + location.href + ' ' + document.title;");
    EXPECT_EQ(teste::esperarTitulo(*w), s + "/ inicial");
  }
}

}  // namespace
}  // namespace brasaforte
