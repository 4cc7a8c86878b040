// The window itself in a real web view: dispatch order across threads, evaluate, client-area size and
// constraints, centring, the profile's proxies, and the end of the process when the web process dies.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "vinculo.hpp"

namespace brasaforte {
namespace {

// Fills in only size and profile; the other settings keep their defaults. Tests needing more, such
// as an icon, change the returned value.
ajustesJanela ajustes(const std::filesystem::path& perfil, int largura = 800, int altura = 600) {
  ajustesJanela a;
  a.largura = largura;
  a.altura = altura;
  a.perfil = perfil;
  return a;
}

// Opens no window: each test creates its own, because some must first set the environment, the
// icon or the size. Being local to the test body, that window is gone before the server and
// profile are.
class Janela : public ::testing::Test {
 protected:
  teste::servidorPaginas servidor;
  teste::pastaTemporaria perfil;
};

// Four threads send 2000 numbered items each, 8000 in all. Order is checked within each sender
// only; how the senders interleave is left open.
TEST_F(Janela, DespachoDeVariasThreadsChegaEmOrdemSemPerdas) {
  auto w = janela::criar(ajustes(perfil.caminho()));
  ASSERT_TRUE(w) << w.error();
  constexpr int threads = 4, porThread = 2000;
  std::vector<std::vector<int>> recebidos(threads);  // touched on the window's thread only
  int total = 0;
  std::vector<std::thread> remetentes;
  for (int t = 0; t < threads; ++t)
    remetentes.emplace_back([&, t] {
      // Sending starts before `rodar`, so items queued while no loop is running have to be kept as
      // well.
      for (int i = 0; i < porThread; ++i)
        (*w)->despachar([&, t, i] {
          recebidos[t].push_back(i);
          // The last item to arrive ends the loop. A lost one would leave the total below 8000 and
          // `rodar` running.
          if (++total == threads * porThread) (*w)->terminar();
        });
    });
  (*w)->rodar();
  // A std::thread destroyed while still joinable ends the process, so the joins come before any
  // ASSERT that can return early.
  for (auto& r : remetentes) r.join();
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE(t);
    // Must be an ASSERT: the loop below indexes up to `porThread`.
    ASSERT_EQ(recebidos[t].size(), static_cast<std::size_t>(porThread));
    for (int i = 0; i < porThread; ++i) ASSERT_EQ(recebidos[t][i], i);
  }
}

// "a" and "b" are queued before the loop starts. While "a" runs it queues "c", which goes behind
// the waiting "b", giving a, b, c; running nested work at once would give a, c, b.
TEST_F(Janela, TrabalhoDespachadoDeDentroDeUmTrabalhoVemDepoisDoQueJaEstavaNaFila) {
  auto w = janela::criar(ajustes(perfil.caminho()));
  ASSERT_TRUE(w) << w.error();
  std::vector<std::string> ordem;
  (*w)->despachar([&] {
    ordem.push_back("a");
    (*w)->despachar([&] {
      ordem.push_back("c");
      (*w)->terminar();  // from dispatched work
    });
  });
  (*w)->despachar([&] { ordem.push_back("b"); });
  (*w)->rodar();
  EXPECT_EQ(ordem, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Janela, TerminarAntesDeRodarFazRodarVoltarLogo) {
  auto w = janela::criar(ajustes(perfil.caminho()));
  ASSERT_TRUE(w) << w.error();
  // The join guarantees that the request was made before `rodar` starts. If it were forgotten,
  // `rodar` would not return.
  std::thread([&] { (*w)->terminar(); }).join();
  (*w)->rodar();
  SUCCEED();
}

// `segredo` is a variable of the page's own script, so the evaluated code can read it only if it
// runs in the same JavaScript world as the page.
TEST_F(Janela, AvaliarRodaNoMundoDaPaginaAtual) {
  auto w = janela::criar(ajustes(perfil.caminho()));
  ASSERT_TRUE(w) << w.error();
  servidor.pagina("/", "<script>var segredo = 'da página'; document.title = 'pronta';</script>");
  (*w)->navegar(servidor.origem() + "/");
  // Waits for a plain title without the "fim:" mark; the call returns " " once it is seen.
  ASSERT_EQ(teste::esperarTitulo(**w, "pronta"), " ");
  (*w)->avaliar("document.title = 'fim:' + segredo;");
  EXPECT_EQ(teste::esperarTitulo(**w), "da página");
}

// Each window is created at 400x300 and then resized, so a right answer can only come from
// `tamanho`. The size is read twice: by the page in CSS pixels and from the view's GTK allocation,
// which leaves out any window frame.
TEST_F(Janela, AreaClienteTemOTamanhoPedidoEFixaNaoRedimensiona) {
  struct {
    restricao r;
    int largura, altura;
    bool redimensionavel;
  } casos[] = {
      {restricao::fixa, 1000, 640, false},
      {restricao::nenhuma, 1280, 780, true},
      {restricao::minima, 700, 500, true},
  };
  // Measures in an animation frame after load rather than while the page is still being parsed.
  servidor.pagina("/", "<script>onload = () => requestAnimationFrame(() =>"
                       " document.title = 'fim:' + innerWidth + 'x' + innerHeight);</script>");
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.r));
    teste::pastaTemporaria p;
    auto w = janela::criar(ajustes(p.caminho(), 400, 300));
    ASSERT_TRUE(w) << w.error();
    (*w)->tamanho(c.largura, c.altura, c.r);
    (*w)->navegar(servidor.origem() + "/");
    EXPECT_EQ(teste::esperarTitulo(**w), std::to_string(c.largura) + "x" + std::to_string(c.altura));
    GtkWindow* j = teste::janelaAberta();
    ASSERT_TRUE(j);
    EXPECT_EQ(gtk_window_get_resizable(j), c.redimensionavel);
    EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(teste::vistaAberta())), c.largura);
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(teste::vistaAberta())), c.altura);
  }
}

TEST_F(Janela, ComecaCentradaNoMonitorPrincipalComTituloEIcone) {
  // A 2x2 PNG, red.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00,
      0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10,
      0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
      0x44, 0xae, 0x42, 0x60, 0x82};
  auto a = ajustes(perfil.caminho(), 1000, 640);
  // A span only points at the bytes; the array is static, so they stay valid for as long as the
  // window may use them.
  a.icone = std::as_bytes(std::span(png));
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  GtkWindow* j = teste::janelaAberta();
  ASSERT_TRUE(j);
  EXPECT_STREQ(gtk_window_get_title(j), "Brasaforte");
  GdkPixbuf* icone = gtk_window_get_icon(j);
  ASSERT_TRUE(icone);
  EXPECT_EQ(gdk_pixbuf_get_width(icone), 2);
  GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
  // GDK returns null when no monitor is marked primary; the first one then counts as the main one.
  if (!m) m = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int x = 0, y = 0;
  gtk_window_get_position(j, &x, &y);
  // On a 1920x1080 monitor at 0,0 the window belongs at (1920 - 1000) / 2 = 460 and (1080 - 640) /
  // 2 = 220. Adding g.x and g.y covers a monitor that does not start at the origin.
  EXPECT_EQ(x, g.x + (g.width - 1000) / 2);
  EXPECT_EQ(y, g.y + (g.height - 640) / 2);
}

// A loopback server that plays an HTTP proxy: it answers every request and records its Host header.
class proxyGravador {
 public:
  proxyGravador() {
    // Answering before routing covers any path or host without registering routes.
    s_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      {
        // Requests are handled on the server's own threads while the test reads the list from its
        // thread.
        std::lock_guard t(m_);
        hosts_.push_back(req.get_header_value("Host"));
      }
      res.set_content("<script>document.title = 'fim:via proxy';</script>", "text/html");
      return httplib::Server::HandlerResponse::Handled;
    });
    // Binding before the thread starts makes the port known at once, so `url` is valid as soon as
    // the constructor returns.
    porta_ = s_.bind_to_any_port("127.0.0.1");
    // The constructor then waits until the server is running, so that no request comes too early
    // and `stop` has a running server to stop.
    t_ = std::thread([this] { s_.listen_after_bind(); });
    while (!s_.is_running()) std::this_thread::yield();
  }
  // `stop` makes the listening call return; without it the join would wait forever.
  ~proxyGravador() {
    s_.stop();
    t_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(porta_); }
  std::vector<std::string> hosts() {
    std::lock_guard t(m_);
    return hosts_;
  }

 private:
  httplib::Server s_;
  std::mutex m_;
  std::vector<std::string> hosts_;
  int porta_ = 0;
  std::thread t_;
};

// Runs in a process of its own (tests/host/CMakeLists.txt): the environment is read at the first window.
TEST_F(Janela, UsaOProxyDoAmbienteMasNuncaParaLoopbackNemNoProxy) {
  proxyGravador proxy;
  // Both variables must be in place before the window is created, and are removed before the
  // ASSERT so that an early return leaves nothing behind.
  setenv("HTTP_PROXY", proxy.url().c_str(), 1);
  setenv("NO_PROXY", "direto.invalid", 1);
  auto w = janela::criar(ajustes(perfil.caminho()));
  unsetenv("HTTP_PROXY");
  unsetenv("NO_PROXY");
  ASSERT_TRUE(w) << w.error();

  // The two servers give different titles, so the title tells which way the request went.
  servidor.pagina("/", "<script>document.title = 'fim:direto';</script>");
  (*w)->navegar(servidor.origem() + "/");
  EXPECT_EQ(teste::esperarTitulo(**w), "direto");
  (*w)->navegar("http://brasaforte.invalid/pagina");
  EXPECT_EQ(teste::esperarTitulo(**w), "via proxy");
  // Names under .invalid never resolve, so only the proxy could have answered for this one. The
  // exact list also shows that the loopback page did not go through it.
  EXPECT_EQ(proxy.hosts(), (std::vector<std::string>{"brasaforte.invalid"}));

  // A NO_PROXY host is fetched directly: it does not resolve, so the load fails without the proxy.
  // (WebKit then shows its own error page in its place.)
  bool falhou = false;
  {
    teste::falhasDeCarga falhas([&](const GError*) {
      falhou = true;
      (*w)->terminar();
    });
    (*w)->navegar("http://direto.invalid/");
    (*w)->rodar();
  }
  EXPECT_TRUE(falhou);
  // Still the single earlier request: the excluded host was not sent to the proxy, not even after
  // the direct load failed.
  EXPECT_EQ(proxy.hosts().size(), 1u);
}

TEST_F(Janela, ProcessoTerminaComStatus1QuandoOProcessoWebMorre) {
  // This style runs the test afresh in a new process instead of only forking, which matters
  // because the fixture's server already has threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  servidor.pagina("/", "<script>document.title = 'pronta';</script>");
  // The exit codes tell the outcomes apart: 1 is the expected end when the web process dies, 2
  // means no window could be created, and 3 means `rodar` returned and the process lived on.
  EXPECT_EXIT(
      {
        auto w = janela::criar(ajustes(perfil.caminho()));
        if (!w) std::exit(2);
        (*w)->navegar(servidor.origem() + "/");
        teste::esperarTitulo(**w, "pronta");
        webkit_web_view_terminate_web_process(teste::vistaAberta());
        (*w)->rodar();
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace brasaforte
