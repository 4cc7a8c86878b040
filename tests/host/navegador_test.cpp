// A browser's behaviour in both windows, in a real web view under Xvfb with real keys and clicks
// (XTest, through xdotool): reload, zoom, find, print, pop-ups (one per click), permission questions,
// and in the game window history keys, full screen and the question before a page's further downloads;
// in both, the question about a page that stops responding. Pages come from the stand-in site (its plain-HTTP
// listener); results are read from its request log, the page's title and the window list.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "apoio.hpp"
#include "constantes.hpp"
#include "standin.hpp"

// From <gdk/gdkx.h>, whose X11 macros (None, Status…) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace brasaforte {
namespace {

namespace fs = std::filesystem;


// Runs xdotool with `argumentos`, the loop going on until it has exited. false: it failed or hung.
bool xdotool(const std::string& argumentos) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(("/usr/bin/xdotool " + argumentos).c_str(), nullptr, &argv, nullptr)) return false;
  GPid pid = 0;
  const bool iniciado = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
  g_strfreev(argv);
  if (!iniciado) return false;
  struct estado {
    bool saiu = false;
    int status = 0;
  } e;
  g_child_watch_add(pid, +[](GPid p, gint status, gpointer d) {
    g_spawn_close_pid(p);
    static_cast<estado*>(d)->saiu = true;
    static_cast<estado*>(d)->status = status;
  }, &e);
  return teste::rodarAte([&] { return e.saiu; }) && g_spawn_check_wait_status(e.status, nullptr);
}

std::string n(int v) { return std::to_string(v); }

GtkWindow* janelaDe(WebKitWebView* v) { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(v))); }

// Gives the X input focus to the window of `v` (there is no window manager to do it) and types `teclas`
// there, e.g. "ctrl+shift+r".
bool teclar(WebKitWebView* v, const std::string& teclas) {
  const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(janelaDe(v))));
  return xdotool("windowfocus --sync " + n(static_cast<int>(xid)) + " sleep 0.1 key " + teclas);
}

// The screen position of the point (x, y) of `w`'s own area.
std::pair<int, int> naTela(GtkWidget* w, int x, int y) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  if (!gtk_widget_get_has_window(w)) {
    ox += a.x;
    oy += a.y;
  }
  return {ox + x, oy + y};
}

// A real click at the point (x, y) of the page in `v` (CSS pixels at 100 %).
bool clicar(WebKitWebView* v, int x, int y) {
  auto [sx, sy] = naTela(GTK_WIDGET(v), x, y);
  return xdotool("mousemove " + n(sx) + " " + n(sy) + " sleep 0.1 click 1");
}

bool clicarWidget(GtkWidget* w) {
  auto [sx, sy] = naTela(w, gtk_widget_get_allocated_width(w) / 2, gtk_widget_get_allocated_height(w) / 2);
  return xdotool("mousemove " + n(sx) + " " + n(sy) + " sleep 0.1 click 1");
}

// The visible top-level windows holding a web view.
std::vector<GtkWindow*> janelasComPagina() {
  std::vector<GtkWindow*> r;
  GList* todas = gtk_window_list_toplevels();
  for (GList* i = todas; i; i = i->next)
    if (gtk_widget_get_visible(GTK_WIDGET(i->data)) && teste::vistaDe(GTK_WIDGET(i->data)))
      r.push_back(GTK_WINDOW(i->data));
  g_list_free(todas);
  return r;
}

// The first widget under `w` for which `teste` holds, depth first.
GtkWidget* acharWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& teste) {
  if (teste(w)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* filhos = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* achado = nullptr;
  for (GList* i = filhos; i && !achado; i = i->next) achado = acharWidget(GTK_WIDGET(i->data), teste);
  g_list_free(filhos);
  return achado;
}

GtkWidget* barraLocalizar(GtkWindow* j) {
  return acharWidget(GTK_WIDGET(j), [](GtkWidget* w) { return std::string_view(gtk_widget_get_name(w)) == "localizar"; });
}

// The shown permission question of window `j`, or nullptr: an info bar whose buttons are Permitir/Negar.
GtkWidget* botaoDaPergunta(GtkWindow* j, std::string_view rotulo) {
  return acharWidget(GTK_WIDGET(j), [&](GtkWidget* w) {
    // Shown and laid out already, so that a click finds it where it is.
    return GTK_IS_BUTTON(w) && gtk_widget_is_visible(w) && gtk_widget_get_mapped(w) &&
           gtk_widget_get_allocated_width(w) > 1 && gtk_button_get_label(GTK_BUTTON(w)) &&
           rotulo == gtk_button_get_label(GTK_BUTTON(w)) && gtk_widget_get_ancestor(w, GTK_TYPE_INFO_BAR);
  });
}

std::string textoDaPergunta(GtkWindow* j) {
  GtkWidget* b = botaoDaPergunta(j, "Permitir");
  if (!b) return "";
  GtkWidget* barra = gtk_widget_get_ancestor(b, GTK_TYPE_INFO_BAR);
  GtkWidget* rotulo = acharWidget(gtk_info_bar_get_content_area(GTK_INFO_BAR(barra)),
                                  [](GtkWidget* w) { return GTK_IS_LABEL(w); });
  return rotulo ? gtk_label_get_text(GTK_LABEL(rotulo)) : "";
}

class Navegador : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists("/usr/bin/xdotool")) << "xdotool não encontrado (scripts/install-deps)";
    auto s = standin::site::iniciar({.pasta = {}, .certificados = fs::path(caExtra).parent_path()});
    ASSERT_TRUE(s) << s.error();
    site_ = std::move(*s);
  }

  std::unique_ptr<janela> abrir(bool confinada, int largura = 800, int altura = 600) {
    ajustesJanela a;
    a.largura = largura;
    a.altura = altura;
    a.perfil = perfil_.caminho() / std::to_string(++janelas_);
    a.centralizada = false;
    if (confinada) a.origemPermitida = origem();
    auto w = janela::criar(a);
    EXPECT_TRUE(w) << w.error();
    if (!w) return nullptr;
    (*w)->tamanho(largura, altura, confinada ? restricao::fixa : restricao::nenhuma);
    return std::move(*w);
  }

  std::string origem() const { return "http://127.0.0.1:" + std::to_string(site_->portaHttp()); }
  std::string url(const std::string& caminho) const { return origem() + caminho; }

  void pagina(const std::string& caminho, const std::string& html,
              std::vector<std::pair<std::string, std::string>> cabecalhos = {}) {
    auto r = standin::fixa(200, "<!doctype html><meta charset=utf-8>" + html, "text/html; charset=utf-8");
    r.cabecalhos = std::move(cabecalhos);
    site_->definir(caminho, r);
  }

  // Requests for `caminho` (path and query; a path without "?" also matches it with any query).
  std::vector<standin::requisicao> pedidos(const std::string& caminho) const {
    std::vector<standin::requisicao> r;
    for (const auto& q : site_->requisicoes())
      if (q.caminho == caminho || (caminho.find('?') == std::string::npos && q.caminho.starts_with(caminho + "?")))
        r.push_back(q);
    return r;
  }
  bool esperarPedidos(const std::string& caminho, std::size_t vezes = 1) {
    return teste::rodarAte([&] { return pedidos(caminho).size() >= vezes; });
  }
  // The query of the last request for `caminho` ("" when none).
  std::string ultimaConsulta(const std::string& caminho) const {
    const auto p = pedidos(caminho);
    if (p.empty()) return "";
    const auto i = p.back().caminho.find('?');
    return i == std::string::npos ? "" : p.back().caminho.substr(i + 1);
  }
  bool esperarConsulta(const std::string& caminho, const std::string& consulta) {
    return teste::rodarAte([&] { return ultimaConsulta(caminho) == consulta; });
  }
  std::string diagnostico() const {
    std::string t = "pedidos:";
    for (const auto& q : site_->requisicoes()) t += " " + q.caminho;
    return t;
  }

  std::unique_ptr<standin::site> site_;
  teste::pastaTemporaria perfil_;
  int janelas_ = 0;
};

// The page says it has loaded (and its scripts run) by asking for /pronta?<name>.
std::string pronta(const std::string& nome) {
  return "<script>addEventListener('pageshow', () => fetch('/pronta?" + nome + "'));</script>";
}

TEST_F(Navegador, F5ECtrlRRecarregamECtrlF5ECtrlShiftRPassamPorCimaDoCache) {
  pagina("/recarga", "<p>recarga</p>" + pronta("recarga"), {{"Cache-Control", "max-age=3600"}});
  for (const bool confinada : {false, true}) {
    SCOPED_TRACE(confinada ? "launcher" : "jogo");
    site_->esquecerRequisicoes();
    auto w = abrir(confinada);
    ASSERT_TRUE(w);
    w->navegar(url("/recarga"));
    ASSERT_TRUE(esperarPedidos("/pronta", 1)) << diagnostico();
    const struct {
      const char* teclas;
      bool semCache;
    } casos[] = {{"F5", false}, {"ctrl+r", false}, {"ctrl+F5", true}, {"ctrl+shift+r", true}};
    std::size_t vezes = 1;
    for (const auto& c : casos) {
      SCOPED_TRACE(c.teclas);
      ASSERT_TRUE(teclar(teste::vistaAberta(), c.teclas));
      ++vezes;
      ASSERT_TRUE(esperarPedidos("/recarga", vezes)) << diagnostico();
      ASSERT_TRUE(esperarPedidos("/pronta", vezes)) << diagnostico();
      EXPECT_EQ(pedidos("/recarga").back().cacheControl == "no-cache", c.semCache) << pedidos("/recarga").back().cacheControl;
    }
  }
}

TEST_F(Navegador, CtrlMaisMenosZeroERodaComCtrlMudamOZoom) {
  // The page reports its width in CSS pixels each time it changes: 800 at 100 %.
  pagina("/zoom", "<script>let l = 0; setInterval(() => { if (innerWidth != l) { l = innerWidth;"
                  " fetch('/largura?' + l); } }, 20);</script>");
  for (const bool confinada : {false, true}) {
    SCOPED_TRACE(confinada ? "launcher" : "jogo");
    site_->esquecerRequisicoes();
    auto w = abrir(confinada);
    ASSERT_TRUE(w);
    w->navegar(url("/zoom"));
    ASSERT_TRUE(esperarConsulta("/largura", "800")) << diagnostico();
    WebKitWebView* v = teste::vistaAberta();
    const struct {
      const char* acao;  // keys, or "roda+" / "roda-" for Ctrl + wheel up / down
      double zoom;
    } passos[] = {{"ctrl+plus", 1.1}, {"ctrl+plus", 1.25}, {"ctrl+0", 1.0}, {"ctrl+minus", 0.9},
                  {"ctrl+minus", 0.8}, {"ctrl+0", 1.0},    {"roda+", 1.1},  {"roda-", 1.0}, {"roda-", 0.9}};
    for (const auto& p : passos) {
      SCOPED_TRACE(p.acao);
      const std::string acao = p.acao;
      if (acao.starts_with("roda")) {
        auto [x, y] = naTela(GTK_WIDGET(v), 400, 300);
        ASSERT_TRUE(xdotool("mousemove " + n(x) + " " + n(y) + " sleep 0.1 keydown ctrl click " +
                            (acao == "roda+" ? "4" : "5") + " keyup ctrl"));
      } else {
        ASSERT_TRUE(teclar(v, acao));
      }
      const std::string esperada = n(static_cast<int>(std::lround(800 / p.zoom)));
      const std::string abaixo = n(static_cast<int>(800 / p.zoom));
      EXPECT_TRUE(teste::rodarAte([&] {
        const auto c = ultimaConsulta("/largura");
        return c == esperada || c == abaixo;
      })) << "largura " << ultimaConsulta("/largura") << ", esperada " << esperada;
      EXPECT_NEAR(webkit_web_view_get_zoom_level(v), p.zoom, 1e-9);
    }
  }
}

TEST_F(Navegador, CtrlFAbreABarraDeLocalizarEnterShiftEnterEEsc) {
  // Each match is in an element of its own; the page reports the one that holds the selection.
  pagina("/texto", "<p>Um <b id=a1>dragão</b>, outro <b id=a2>dragão</b> e mais um <b id=a3>dragão</b>.</p>"
                   "<script>document.onselectionchange = () => { const n = getSelection().anchorNode;"
                   " const e = n && (n.nodeType == 1 ? n : n.parentElement); fetch('/selecao?' + (e ? e.id : ''));"
                   " };</script>" + pronta("texto"));
  for (const bool confinada : {false, true}) {
    SCOPED_TRACE(confinada ? "launcher" : "jogo");
    site_->esquecerRequisicoes();
    auto w = abrir(confinada);
    ASSERT_TRUE(w);
    w->navegar(url("/texto"));
    ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
    WebKitWebView* v = teste::vistaAberta();
    GtkWindow* j = janelaDe(v);
    GtkWidget* barra = barraLocalizar(j);
    ASSERT_TRUE(barra);
    EXPECT_FALSE(gtk_widget_is_visible(barra));
    ASSERT_TRUE(teclar(v, "ctrl+f"));
    ASSERT_TRUE(teste::rodarAte([&] { return gtk_widget_is_visible(barra); }));
    GtkWidget* campo = gtk_window_get_focus(j);
    ASSERT_TRUE(campo && GTK_IS_ENTRY(campo) && gtk_widget_is_ancestor(campo, barra)) << "o campo não tem o foco";
    ASSERT_TRUE(xdotool("type --delay 30 drag"));
    ASSERT_TRUE(esperarConsulta("/selecao", "a1")) << diagnostico();
    const struct {
      const char* tecla;
      const char* elemento;
    } passos[] = {{"Return", "a2"}, {"Return", "a3"}, {"Return", "a1"}, {"shift+Return", "a3"}, {"shift+Return", "a2"}};
    for (const auto& p : passos) {
      SCOPED_TRACE(p.tecla);
      ASSERT_TRUE(teclar(v, p.tecla));
      EXPECT_TRUE(esperarConsulta("/selecao", p.elemento)) << diagnostico();
    }
    // The count of matches, in Portuguese.
    GtkWidget* contagem = acharWidget(barra, [](GtkWidget* w) {
      return GTK_IS_LABEL(w) && std::string_view(gtk_label_get_text(GTK_LABEL(w))).ends_with("resultados");
    });
    ASSERT_TRUE(contagem);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(contagem)), "3 resultados");
    ASSERT_TRUE(teclar(v, "Escape"));
    EXPECT_TRUE(teste::rodarAte([&] { return !gtk_widget_is_visible(barra); }));
    EXPECT_EQ(gtk_window_get_focus(j), GTK_WIDGET(v));
  }
}

TEST_F(Navegador, CtrlPAbreODialogoDeImpressao) {
  pagina("/imprimir", "<p>para imprimir</p>" + pronta("imprimir"));
  for (const bool confinada : {false, true}) {
    SCOPED_TRACE(confinada ? "launcher" : "jogo");
    site_->esquecerRequisicoes();
    auto w = abrir(confinada);
    ASSERT_TRUE(w);
    w->navegar(url("/imprimir"));
    ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
    WebKitWebView* v = teste::vistaAberta();
    // The dialog runs a loop of its own: it is looked for, and cancelled, from a timer that loop runs.
    struct estado {
      GtkWindow* janela;
      bool visto = false, doJanela = false;
    } e{janelaDe(v)};
    const guint timer = g_timeout_add(50, [](gpointer d) -> gboolean {
      auto* e = static_cast<estado*>(d);
      GList* todas = gtk_window_list_toplevels();
      for (GList* i = todas; i; i = i->next)
        if (std::string_view(G_OBJECT_TYPE_NAME(i->data)) == "GtkPrintUnixDialog" && gtk_widget_get_visible(GTK_WIDGET(i->data))) {
          e->visto = true;
          e->doJanela = gtk_window_get_transient_for(GTK_WINDOW(i->data)) == e->janela;
          gtk_dialog_response(GTK_DIALOG(i->data), GTK_RESPONSE_CANCEL);
        }
      g_list_free(todas);
      return G_SOURCE_CONTINUE;
    }, &e);
    ASSERT_TRUE(teclar(v, "ctrl+p"));
    EXPECT_TRUE(teste::rodarAte([&] { return e.visto; })) << "o diálogo de impressão não abriu";
    g_source_remove(timer);
    EXPECT_TRUE(e.doJanela);
  }
}

// A link with target=_blank and a script's window.open on a click, each in a fixed place of the page.
const char* paginaComPopups =
    "<a id=link target=_blank href='/popup-link' style='position:fixed;left:0;top:0;width:200px;height:100px;"
    "display:block;background:#8a6a3c'>link</a>"
    "<button id=abrir style='position:fixed;left:300px;top:0;width:200px;height:100px'"
    " onclick=\"const w = window.open('/popup-janela', '', 'width=420,height=310');"
    " fetch('/aberta?' + (w ? 'sim' : 'nao'));\">abrir</button>"
    "<script>localStorage.setItem('perfil', 'o mesmo'); document.cookie = 'jogador=brasa';</script>";

// What a pop-up page reports: its size, what it shares with its opener's profile, and whether it has an
// opener (a link's new window has none: target=_blank implies noopener, as in every browser).
const char* paginaPopup =
    "<script>let p; try { p = String(localStorage.getItem('perfil')).replace(' ', '-'); } catch (e) { p = e.name; }"
    " fetch('/popup-viu?' + location.pathname.slice(1) + '&' + innerWidth + 'x' + innerHeight + '&' + p + '&' +"
    " document.cookie + '&' + (window.opener ? 'abridor' : 'sem'));</script>";

TEST_F(Navegador, JanelaDoJogoAbrePopupsComOTamanhoPedidoQueFechamComWindowClose) {
  pagina("/", paginaComPopups + pronta("inicio"));
  pagina("/popup-link", paginaPopup);
  pagina("/popup-janela", paginaPopup);
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  ASSERT_EQ(janelasComPagina().size(), 1u);

  // The link: a pop-up of the opener's size, the same profile, window.opener set.
  ASSERT_TRUE(clicar(v, 100, 50));
  ASSERT_TRUE(esperarPedidos("/popup-viu")) << diagnostico();
  EXPECT_EQ(ultimaConsulta("/popup-viu"), "popup-link&800x600&o-mesmo&jogador=brasa&sem");
  EXPECT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 2; }));
  for (GtkWindow* j : janelasComPagina())  // out of the way of the next clicks
    if (j != janelaDe(v)) gtk_window_move(j, 1000, 400);

  // The script's window: the size its features ask for.
  ASSERT_TRUE(clicar(v, 400, 50));
  ASSERT_TRUE(esperarConsulta("/aberta", "sim")) << diagnostico();
  ASSERT_TRUE(esperarPedidos("/popup-viu", 2)) << diagnostico();
  EXPECT_EQ(ultimaConsulta("/popup-viu"), "popup-janela&420x310&o-mesmo&jogador=brasa&abridor");
  EXPECT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 3; }));
  for (GtkWindow* j : janelasComPagina())
    if (j != janelaDe(v)) gtk_window_move(j, 1000, 400);

  // window.close() closes the pop-up that calls it, and only it.
  pagina("/popup-janela", std::string(paginaPopup) + "<script>setTimeout(() => window.close(), 500);</script>");
  ASSERT_TRUE(clicar(v, 400, 50));
  ASSERT_TRUE(esperarPedidos("/popup-viu", 3)) << diagnostico();
  EXPECT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 4; }));
  EXPECT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 3; })) << "a janela que chamou window.close() ficou";
  EXPECT_EQ(webkit_web_view_get_uri(v), url("/"));
}

TEST_F(Navegador, JanelaDoLauncherNaoAbrePopups) {
  pagina("/", paginaComPopups + pronta("inicio"));
  pagina("/popup-link", paginaPopup);
  pagina("/popup-janela", paginaPopup);
  auto w = abrir(true, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  ASSERT_TRUE(clicar(v, 100, 50));  // the link first: its refusal comes before the script's click is handled
  ASSERT_TRUE(clicar(v, 400, 50));
  ASSERT_TRUE(esperarConsulta("/aberta", "nao")) << diagnostico();
  EXPECT_TRUE(pedidos("/popup-link").empty());
  EXPECT_TRUE(pedidos("/popup-janela").empty());
  EXPECT_EQ(janelasComPagina().size(), 1u);
}

// One click whose handler asks for a hundred windows, and a window asked for with no click at all.
const char* paginaCemPopups =
    "<button style='position:fixed;left:0;top:0;width:200px;height:100px' onclick=\"let n = 0;"
    " vez++; for (let i = 0; i < 100; ++i) if (window.open('/popup-cem?' + vez + '-' + i, '', 'width=300,height=200')) ++n;"
    " fetch('/abertas?' + n);\">cem</button>"
    "<script>let vez = 0; fetch('/sem-gesto?' + (window.open('/popup-cem?sozinha') ? 'aberta' : 'recusada'));</script>";

TEST_F(Navegador, JanelaDoJogoAbreUmPopupPorCliqueDoJogador) {
  pagina("/", paginaCemPopups + pronta("inicio"));
  pagina("/popup-cem", "<p>pop-up</p>");
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  EXPECT_TRUE(esperarConsulta("/sem-gesto", "recusada")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  for (std::size_t clique = 1; clique <= 2; ++clique) {
    SCOPED_TRACE(clique);
    ASSERT_TRUE(clicar(v, 100, 50));
    ASSERT_TRUE(esperarPedidos("/abertas", clique)) << diagnostico();
    EXPECT_EQ(ultimaConsulta("/abertas"), "1");  // the other 99 window.open calls got null
    EXPECT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 1 + clique; }));
    for (GtkWindow* j : janelasComPagina())  // out of the way of the next click
      if (j != janelaDe(v)) gtk_window_move(j, 1000, 400);
  }
  // The shown window may come before its page's request; the refused ones never ask.
  EXPECT_TRUE(esperarPedidos("/popup-cem", 2)) << diagnostico();
  EXPECT_EQ(pedidos("/popup-cem").size(), 2u) << diagnostico();
  EXPECT_EQ(janelasComPagina().size(), 3u);
}

// Buttons that ask for each permission and report the answer.
const char* paginaPermissoes =
    "<style>button{position:fixed;top:0;width:150px;height:80px}</style>"
    "<button style='left:0' onclick=\"Notification.requestPermission().then(r => fetch('/notificacoes?' + r))\">n</button>"
    "<button style='left:200px' onclick=\"navigator.geolocation.getCurrentPosition(() => fetch('/localizacao?sim'),"
    " e => fetch('/localizacao?erro' + e.code))\">l</button>"
    "<button style='left:400px' onclick=\"navigator.mediaDevices.getUserMedia({video: true, audio: true})"
    ".then(() => fetch('/midia?sim'), e => fetch('/midia?' + e.name))\">m</button>";

TEST_F(Navegador, PedidosDePermissaoPerguntamAoJogadorUmaVezPorOrigem) {
  pagina("/", std::string(paginaPermissoes) + pronta("inicio"));
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  WebKitWebView* v = teste::vistaAberta();
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(v), TRUE);  // no camera here
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  GtkWindow* j = janelaDe(v);
  const struct {
    int x;
    const char* texto;
    const char* botao;
    const char* caminho;
    const char* resultado;
  } casos[] = {
      {50, "quer mostrar notificações.", "Permitir", "/notificacoes", "granted"},
      {250, "quer saber sua localização.", "Negar", "/localizacao", "erro1"},
      {450, "quer usar sua câmera e seu microfone.", "Permitir", "/midia", "sim"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho);
    ASSERT_TRUE(clicar(v, c.x, 40));
    ASSERT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, c.botao) != nullptr; })) << "nenhuma pergunta";
    EXPECT_EQ(textoDaPergunta(j), "O site " + origem() + " " + c.texto);
    ASSERT_TRUE(clicarWidget(botaoDaPergunta(j, c.botao)));
    EXPECT_TRUE(esperarConsulta(c.caminho, c.resultado)) << diagnostico();
    EXPECT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, "Permitir") == nullptr; }));
  }
  // The answers hold for this origin for the session: asked again, nobody is asked.
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta", 2)) << diagnostico();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho);
    const auto antes = pedidos(c.caminho).size();
    ASSERT_TRUE(clicar(v, c.x, 40));
    ASSERT_TRUE(esperarPedidos(c.caminho, antes + 1)) << diagnostico();
    EXPECT_EQ(ultimaConsulta(c.caminho), c.resultado);
    EXPECT_EQ(botaoDaPergunta(j, "Permitir"), nullptr);
  }
}

TEST_F(Navegador, JanelaDoLauncherRecusaPermissoesSemPerguntar) {
  pagina("/", std::string(paginaPermissoes) + pronta("inicio"));
  auto w = abrir(true, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  ASSERT_TRUE(clicar(v, 50, 40));
  EXPECT_TRUE(esperarConsulta("/notificacoes", "denied")) << diagnostico();
  ASSERT_TRUE(clicar(v, 250, 40));
  EXPECT_TRUE(esperarConsulta("/localizacao", "erro1")) << diagnostico();
  EXPECT_EQ(botaoDaPergunta(janelaDe(v), "Permitir"), nullptr);
}

// Full screen and pointer lock asked by the page, on a click each.
const char* paginaTelaCheia =
    "<style>button{position:fixed;top:0;width:150px;height:80px}</style>"
    "<button style='left:0' onclick=\"document.body.requestFullscreen()\">t</button>"
    "<button style='left:200px' onclick=\"document.body.requestPointerLock()\">p</button>"
    "<script>document.onfullscreenchange = () => fetch('/telacheia?' + !!document.fullscreenElement);"
    " document.onpointerlockchange = () => fetch('/ponteiro?' + !!document.pointerLockElement);"
    " document.onpointerlockerror = () => fetch('/ponteiro?erro');"
    " let l = 0; setInterval(() => { if (innerWidth != l) { l = innerWidth; fetch('/largura?' + l); } }, 20);</script>";

TEST_F(Navegador, JanelaDoJogoTemTelaCheiaF11ETravaDoPonteiro) {
  pagina("/", std::string(paginaTelaCheia) + pronta("inicio"));
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarConsulta("/largura", "800")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  GdkRectangle tela;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &tela);

  // F11 fills the monitor, and gives the window back its place.
  ASSERT_TRUE(teclar(v, "F11"));
  EXPECT_TRUE(esperarConsulta("/largura", n(tela.width))) << diagnostico();
  ASSERT_TRUE(teclar(v, "F11"));
  EXPECT_TRUE(esperarConsulta("/largura", "800")) << diagnostico();

  // The page's own full screen; Escape leaves it.
  ASSERT_TRUE(clicar(v, 50, 40));
  EXPECT_TRUE(esperarConsulta("/telacheia", "true")) << diagnostico();
  EXPECT_TRUE(esperarConsulta("/largura", n(tela.width))) << diagnostico();
  ASSERT_TRUE(teclar(v, "Escape"));
  EXPECT_TRUE(esperarConsulta("/telacheia", "false")) << diagnostico();
  EXPECT_TRUE(esperarConsulta("/largura", "800")) << diagnostico();

  ASSERT_TRUE(clicar(v, 250, 40));
  EXPECT_TRUE(esperarConsulta("/ponteiro", "true")) << diagnostico();
}

TEST_F(Navegador, JanelaDoLauncherNaoTravaOPonteiro) {
  pagina("/", std::string(paginaTelaCheia) + pronta("inicio"));
  auto w = abrir(true, 800, 600);
  ASSERT_TRUE(w);
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  ASSERT_TRUE(clicar(teste::vistaAberta(), 250, 40));
  EXPECT_TRUE(esperarConsulta("/ponteiro", "erro")) << diagnostico();
}

TEST_F(Navegador, AltEsquerdaEAltDireitaAndamNoHistoricoDoJogo) {
  pagina("/a", "<a href='/b' style='position:fixed;left:0;top:0;width:200px;height:100px;display:block'>b</a>" +
                   pronta("a"));
  pagina("/b", pronta("b"));
  auto w = abrir(false);
  ASSERT_TRUE(w);
  w->navegar(url("/a"));
  ASSERT_TRUE(esperarConsulta("/pronta", "a")) << diagnostico();
  WebKitWebView* v = teste::vistaAberta();
  ASSERT_TRUE(clicar(v, 100, 50));
  ASSERT_TRUE(esperarConsulta("/pronta", "b")) << diagnostico();
  ASSERT_TRUE(teclar(v, "alt+Left"));
  EXPECT_TRUE(esperarConsulta("/pronta", "a")) << diagnostico();
  EXPECT_EQ(webkit_web_view_get_uri(v), url("/a"));
  ASSERT_TRUE(teclar(v, "alt+Right"));
  EXPECT_TRUE(esperarConsulta("/pronta", "b")) << diagnostico();
  EXPECT_EQ(webkit_web_view_get_uri(v), url("/b"));
}

// Runs the loop until the view shows `uri` and has finished loading it.
bool esperarCarga(const std::string& uri) {
  return teste::rodarAte([&] {
    WebKitWebView* v = teste::vistaAberta();
    const char* u = webkit_web_view_get_uri(v);
    return u && uri == u && !webkit_web_view_is_loading(v);
  });
}

// A document that fails to load shows what the web view shows, in either window: nothing is put in
// its place.
TEST_F(Navegador, UmaFalhaDeCargaMostraOQueAVistaMostra) {
  site_->definir("/nada", standin::fixa(404, "Not Found", "text/plain"));
  for (const bool launcher : {false, true}) {
    SCOPED_TRACE(launcher ? "launcher" : "jogo");
    auto w = abrir(launcher);
    ASSERT_TRUE(w);
    w->navegar(url("/nada"));
    ASSERT_TRUE(esperarPedidos("/nada", launcher ? 2 : 1)) << diagnostico();
    ASSERT_TRUE(esperarCarga(url("/nada")));
    w->avaliar("(function w() { if (document.readyState != 'complete') return setTimeout(w, 20);"
               " document.title = 'fim:' + document.body.textContent; })()");
    EXPECT_EQ(teste::esperarTitulo(*w), "Not Found");
  }
}


// ---- A page that stops responding -------------------------------------------------------------------

// The shown question about a page that stops responding in window `j`: its text, "" when none is shown.
std::string perguntaSemResposta(GtkWindow* j) {
  GtkWidget* b = botaoDaPergunta(j, "Recarregar");
  if (!b || !botaoDaPergunta(j, "Aguardar")) return "";
  GtkWidget* barra = gtk_widget_get_ancestor(b, GTK_TYPE_INFO_BAR);
  GtkWidget* rotulo = acharWidget(gtk_info_bar_get_content_area(GTK_INFO_BAR(barra)),
                                  [](GtkWidget* w) { return GTK_IS_LABEL(w); });
  return rotulo ? gtk_label_get_text(GTK_LABEL(rotulo)) : "";
}

// A click on the button makes the page's script loop, forever or for `ms` milliseconds (then it says
// so by asking for /voltou). Loaded, it asks for /pronta?<nome>.
std::string paginaQueTrava(int ms, const std::string& nome = "carregada") {
  const std::string laco = ms < 0 ? "while (true) {}"
                                  : "const fim = Date.now() + " + std::to_string(ms) +
                                        "; while (Date.now() < fim) {} fetch('/voltou');";
  return "<button style='position:fixed;left:0;top:0;width:200px;height:100px' onclick=\"" + laco +
         "\">travar</button>" + pronta(nome);
}

// In both windows the player is asked, as browsers ask, once WebKit has said the page stopped
// responding. "Recarregar" loads it again in a new web process; "Aguardar" puts the question away, and
// it comes back while the page still hangs; a page that answers again takes it away by itself.
TEST_F(Navegador, PaginaQueNaoRespondeOfereceAguardarOuRecarregar) {
  const struct {
    const char* caso;
    bool launcher;
    int trava;                      // ms of the loop, -1 forever
    std::vector<const char*> respostas;  // the buttons pressed, each once the question shows
    bool recarrega;
  } casos[] = {
      {"jogo, recarregar", false, -1, {"Recarregar"}, true},
      {"launcher, recarregar", true, -1, {"Recarregar"}, true},
      {"jogo, aguardar e perguntar de novo", false, -1, {"Aguardar", "Recarregar"}, true},
      {"launcher, a página volta a responder", true, 12000, {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    site_->esquecerRequisicoes();
    pagina("/", paginaQueTrava(c.trava));
    auto w = abrir(c.launcher);
    ASSERT_TRUE(w);
    WebKitWebView* v = teste::vistaAberta();
    GtkWindow* j = janelaDe(v);
    w->navegar(url("/"));
    ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
    ASSERT_TRUE(clicar(v, 100, 50));
    ASSERT_TRUE(teste::rodarAte([&] { return !perguntaSemResposta(j).empty(); })) << "nada foi perguntado";
    EXPECT_EQ(perguntaSemResposta(j), "A página não responde. Aguardar ou recarregar?");
    for (const char* botao : c.respostas) {
      SCOPED_TRACE(botao);
      ASSERT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, botao) != nullptr; })) << "nada foi perguntado";
      ASSERT_TRUE(clicarWidget(botaoDaPergunta(j, botao)));
      EXPECT_TRUE(teste::rodarAte([&] { return perguntaSemResposta(j).empty(); })) << "a pergunta ficou";
    }
    if (c.recarrega) {
      // The page is loaded again, and runs: its script asks for /pronta once more.
      EXPECT_TRUE(esperarPedidos("/pronta", 2)) << diagnostico();
    } else {
      EXPECT_TRUE(esperarPedidos("/voltou")) << diagnostico();
      EXPECT_TRUE(teste::rodarAte([&] { return perguntaSemResposta(j).empty(); })) << "a pergunta ficou";
      EXPECT_EQ(pedidos("/pronta").size(), 1u) << diagnostico();
    }
    EXPECT_TRUE(webkit_web_view_get_is_web_process_responsive(v));
  }
}


// A pop-up shares its opener's web process: when it hangs, both do, and reloading from the pop-up's
// question brings both pages back in a new process, the game window included.
TEST_F(Navegador, RecarregarUmPopupQueNaoRespondeTrazDeVoltaAJanelaQueOAbriu) {
  pagina("/", "<button style='position:fixed;left:0;top:0;width:200px;height:100px'"
              " onclick=\"window.open('/popup-trava', '', 'width=400,height=300')\">abrir</button>" + pronta("abridor"));
  pagina("/popup-trava", paginaQueTrava(-1, "popup"));
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  WebKitWebView* v = teste::vistaAberta();
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta?abridor")) << diagnostico();
  ASSERT_TRUE(clicar(v, 100, 50));
  ASSERT_TRUE(esperarPedidos("/pronta?popup")) << diagnostico();
  ASSERT_TRUE(teste::rodarAte([&] { return janelasComPagina().size() == 2; }));
  GtkWindow* popup = nullptr;
  for (GtkWindow* j : janelasComPagina())
    if (j != janelaDe(v)) popup = j;
  ASSERT_TRUE(popup);
  gtk_window_move(popup, 1000, 400);
  ASSERT_TRUE(teste::rodarAte([&] { return gtk_widget_get_mapped(GTK_WIDGET(teste::vistaDe(GTK_WIDGET(popup)))); }));
  ASSERT_TRUE(clicar(teste::vistaDe(GTK_WIDGET(popup)), 100, 50));
  ASSERT_TRUE(teste::rodarAte([&] { return !perguntaSemResposta(popup).empty(); })) << "nada foi perguntado";
  ASSERT_TRUE(clicarWidget(botaoDaPergunta(popup, "Recarregar")));
  // Both pages load again and run; this process (the game window's) goes on.
  EXPECT_TRUE(esperarPedidos("/pronta?popup", 2)) << diagnostico();
  EXPECT_TRUE(esperarPedidos("/pronta?abridor", 2)) << diagnostico();
  EXPECT_TRUE(teste::rodarAte([&] {
    return webkit_web_view_get_is_web_process_responsive(v) && perguntaSemResposta(janelaDe(v)).empty() &&
           perguntaSemResposta(popup).empty();
  }));
}

// ---- Several downloads from one page ----------------------------------------------------------------

// A download link, and bursts of script clicks on it (one every `intervalo` ms), each burst reported
// when it is over.
const char* paginaDownloads =
    "<a id=baixar href='/arquivo' download style='position:fixed;left:0;top:0;width:200px;height:100px;"
    "display:block'>baixar</a>"
    "<script>function rajada(n, intervalo) { let i = 0; const t = setInterval(() => {"
    " document.getElementById('baixar').click(); if (++i == n) { clearInterval(t); fetch('/rajada?' + n); } },"
    " intervalo); }</script>";

// Counts the downloads of a web context while it lives: started, and ended (finished, with or without
// a failure, as WebKit ends every one).
class contagemDownloads {
 public:
  explicit contagemDownloads(WebKitWebContext* c) : contexto_(c) {
    g_signal_connect(c, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer eu) {
                       auto* c = static_cast<contagemDownloads*>(eu);
                       ++c->iniciados;
                       c->downloads_.push_back(WEBKIT_DOWNLOAD(g_object_ref(d)));
                       g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer eu) {
                                          ++static_cast<contagemDownloads*>(eu)->terminados;
                                        }),
                                        eu);
                     }),
                     this);
  }
  ~contagemDownloads() {
    g_signal_handlers_disconnect_by_data(contexto_, this);
    for (WebKitDownload* d : downloads_) {
      g_signal_handlers_disconnect_by_data(d, this);
      g_object_unref(d);
    }
  }
  contagemDownloads(const contagemDownloads&) = delete;
  contagemDownloads& operator=(const contagemDownloads&) = delete;
  int iniciados = 0, terminados = 0;

 private:
  WebKitWebContext* contexto_;
  std::vector<WebKitDownload*> downloads_;
};

class DownloadsMultiplos : public Navegador {
 protected:
  void SetUp() override {
    Navegador::SetUp();
    ASSERT_FALSE(casa.empty());
    fs::remove_all(pasta);
    auto r = standin::fixa(200, "bytes do site", "application/octet-stream");
    r.cabecalhos = {{"Content-Disposition", R"(attachment; filename="arquivo.bin")"}};
    site_->definir("/arquivo", r);
    pagina("/", std::string(paginaDownloads) + pronta("inicio"));
  }

  // The files in the player's Downloads folder, any partial one included.
  std::size_t arquivos() const {
    std::size_t n = 0;
    std::error_code e;
    for (auto it = fs::directory_iterator(pasta, e); !e && it != fs::directory_iterator(); it.increment(e)) ++n;
    return n;
  }

  void rajada(WebKitWebView* v, int n, int intervalo) {
    const std::string script = "rajada(" + std::to_string(n) + ", " + std::to_string(intervalo) + ")";
    webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  const fs::path casa = std::getenv("HOME") ? std::getenv("HOME") : "";
  const fs::path pasta = casa / "Downloads";
};

TEST_F(DownloadsMultiplos, UmaRajadaDaPaginaPerguntaUmaVezENegarNaoCriaArquivos) {
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  WebKitWebView* v = teste::vistaAberta();
  contagemDownloads c(webkit_web_view_get_context(v));
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  GtkWindow* j = janelaDe(v);

  // A page clicking its download link every 4 ms: the first download is saved, the second waits for
  // the player, every other one is refused at once.
  rajada(v, 300, 4);
  ASSERT_TRUE(esperarPedidos("/rajada")) << diagnostico();
  ASSERT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, "Negar") != nullptr; })) << "nada foi perguntado";
  EXPECT_EQ(textoDaPergunta(j), "O site " + origem() + " quer baixar vários arquivos. Permitir downloads múltiplos?");
  EXPECT_TRUE(teste::rodarAte([&] { return c.iniciados >= 2 && c.terminados == c.iniciados - 1; }))
      << c.iniciados << " iniciados, " << c.terminados << " terminados";
  EXPECT_EQ(arquivos(), 1u);
  EXPECT_EQ(teste::textoDoAviso(GTK_WIDGET(j)).find("cancelado"), std::string::npos);

  // Negar: the waiting download goes without a file, and the answer holds for the site.
  ASSERT_TRUE(clicarWidget(botaoDaPergunta(j, "Negar")));
  EXPECT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, "Negar") == nullptr && c.terminados == c.iniciados; }));
  // Counted before the burst: the loop that waits for the page's request may already see its downloads.
  const int antes = c.iniciados;
  rajada(v, 50, 4);
  ASSERT_TRUE(esperarPedidos("/rajada", 2)) << diagnostico();
  EXPECT_TRUE(teste::rodarAte([&] { return c.iniciados > antes && c.terminados == c.iniciados; }));
  EXPECT_EQ(botaoDaPergunta(j, "Negar"), nullptr) << "perguntou de novo";
  EXPECT_EQ(arquivos(), 1u);

  // The player's own click on the link still downloads, once.
  const int antesDoClique = c.terminados;
  ASSERT_TRUE(clicar(v, 100, 50));
  EXPECT_TRUE(teste::rodarAte([&] { return c.terminados > antesDoClique && c.terminados == c.iniciados; }));
  EXPECT_EQ(arquivos(), 2u);
  EXPECT_EQ(botaoDaPergunta(j, "Negar"), nullptr);
}

TEST_F(DownloadsMultiplos, PermitirSalvaOQueEsperavaEOsSeguintesSemPerguntar) {
  auto w = abrir(false, 800, 600);
  ASSERT_TRUE(w);
  WebKitWebView* v = teste::vistaAberta();
  contagemDownloads c(webkit_web_view_get_context(v));
  w->navegar(url("/"));
  ASSERT_TRUE(esperarPedidos("/pronta")) << diagnostico();
  GtkWindow* j = janelaDe(v);

  rajada(v, 2, 300);
  ASSERT_TRUE(teste::rodarAte([&] { return botaoDaPergunta(j, "Permitir") != nullptr; })) << "nada foi perguntado";
  EXPECT_TRUE(teste::rodarAte([&] { return c.terminados == 1; }));
  EXPECT_EQ(c.iniciados, 2);
  EXPECT_EQ(arquivos(), 1u);
  ASSERT_TRUE(clicarWidget(botaoDaPergunta(j, "Permitir")));
  EXPECT_TRUE(teste::rodarAte([&] { return c.terminados == 2; }));
  EXPECT_EQ(arquivos(), 2u);

  rajada(v, 3, 300);
  ASSERT_TRUE(esperarPedidos("/rajada", 2)) << diagnostico();
  EXPECT_TRUE(teste::rodarAte([&] { return c.terminados == 5; })) << c.terminados;
  EXPECT_EQ(arquivos(), 5u);
  EXPECT_EQ(botaoDaPergunta(j, "Permitir"), nullptr) << "perguntou de novo";
}

}  // namespace
}  // namespace brasaforte
