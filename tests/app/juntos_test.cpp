// Everything that shares the launcher process, at once: the real launcher window on the real page
// server with the real bridge (the page itself calls arInit, arNoticias and arAtualizar against the
// stand-in site over TLS), update jobs on threads of their own, emit from several threads, other
// clients of the page server, and the shared HTTP client busy on other threads (play action, news);
// and the play action and link opener served while the news request hangs.
// The page's view of the events is read back with a script, on the window's thread, whenever its title
// announces a change.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "apoio/http_cru.hpp"
#include "apoio/processos_linux.hpp"
#include "app.hpp"
#include "arquivos.hpp"
#include "arquivos_ui.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "emit.hpp"
#include "janela.hpp"
#include "ponte.hpp"
#include "servidor_pagina.hpp"
#include "standin.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string caminhoDownload = "/launcher/brasaforte-1.0.2";
const std::string prefixoErro = "Não foi possível atualizar o launcher: ";
const std::string textoDigest = "SHA-256 não confere: download descartado";

// One stand-in per process: the shared client reads the proxy variables at its first request.
standin::site& site() {
  static const std::unique_ptr<standin::site> s = [] {
    standin::opcoes o;
    o.certificados = fs::path(caExtra).parent_path();
    o.http = false;
    auto r = standin::site::iniciar(o);
    if (!r) {
      std::fprintf(stderr, "site local: %s\n", r.error().c_str());
      std::abort();
    }
    ::setenv("HTTPS_PROXY", (*r)->urlProxy().c_str(), 1);
    return std::move(*r);
  }();
  return *s;
}

// The launcher's record. Never destroyed: the job the page starts runs on a detached thread that holds it.
app& lancador() {
  static app* a = new app;
  return *a;
}

std::string manifesto(const std::string& versao) {
  return json{{"versao", versao},
              {"url", "https://" + std::string(dominioOficial) + caminhoDownload},
              {"sha256", std::string(64, '0')}}  // never the digest of the download
      .dump();
}

// Installed at document start in the page world, before the page's own script: it stands between
// emit and the page's window.onAtualizacao (which still gets every event) and keeps what arrived, and
// what the page shows (the message line's history too). Each change of that record bumps a counter in
// document.title; the test then reads the record itself as JSON (window.__observado()). The record is
// not put in the title: WebKit cuts a title at 1023 characters, and the record outgrows that.
const char* const observador = R"JS(
(function () {
  var visto = {pronto: false, manipulador: false, baixando: [], progresso: [], erro: [], ok: 0, eco: {}, foraDeOrdem: 0,
               outros: 0, mensagens: []};
  var daPagina = null, publicado = "{}", mudancas = 0;
  function publicar() {
    var m = document.getElementById("msg"), n = document.getElementById("noticias"), v = document.getElementById("versao"),
        b = document.getElementById("jogar");
    visto.manipulador = typeof daPagina === "function";
    visto.msg = m ? m.textContent : "";
    visto.msgErro = !!m && m.className === "erro";
    visto.noticias = n ? n.querySelectorAll("article.n").length : 0;
    visto.versao = v ? v.textContent : "";
    visto.textoNoticias = n ? n.textContent : "";
    visto.jogarDesativado = !!b && b.disabled;
    var agora = JSON.stringify(visto);
    if (agora !== publicado) {
      publicado = agora;
      document.title = "observado " + (++mudancas);
    }
  }
  Object.defineProperty(window, "__observado", {value: function () { return publicado; }});
  function receber(estado, detalhe) {
    if (estado === "baixando") visto.baixando.push(detalhe);
    else if (estado === "progresso") visto.progresso.push(detalhe);
    else if (estado === "erro") visto.erro.push(detalhe);
    else if (estado === "ok") visto.ok++;
    else if (estado === "eco") {
      var p = String(detalhe).split(":"), t = p[0], i = Number(p[1]);
      if (i !== (t in visto.eco ? visto.eco[t] + 1 : 0)) visto.foraDeOrdem++;
      visto.eco[t] = i;
    } else visto.outros++;
    try { if (daPagina) daPagina(estado, detalhe); } finally { publicar(); }
  }
  Object.defineProperty(window, "onAtualizacao", {
    configurable: true,
    get: function () { return receber; },
    set: function (f) { daPagina = f; }
  });
  document.addEventListener("DOMContentLoaded", function () {
    visto.pronto = true;
    // Every text the message line shows, in order: a change and its undoing can fall between two ticks.
    // The download's progress rewrites the line many times a second: those texts are not kept, or the
    // published list would grow with every report.
    var m = document.getElementById("msg");
    if (m) new MutationObserver(function () {
      if (m.textContent.indexOf("Baixando") === 0) return;
      visto.mensagens.push(m.textContent);
      publicar();
    })
      .observe(m, {childList: true, characterData: true, subtree: true});
    publicar();
    setInterval(publicar, 100);  // the news and the version arrive without an event
  });
})();
)JS";

// The view inside the window's single-child containers (the window, the overlay that holds it).
WebKitWebView* vistaDe(GtkWindow* janela) {
  GtkWidget* filho = GTK_WIDGET(janela);
  while (filho && !WEBKIT_IS_WEB_VIEW(filho)) filho = GTK_IS_BIN(filho) ? gtk_bin_get_child(GTK_BIN(filho)) : nullptr;
  return filho ? WEBKIT_WEB_VIEW(filho) : nullptr;
}

// The web view of the one window this process has open.
WebKitWebView* vistaAberta() {
  WebKitWebView* vista = nullptr;
  GList* janelas = gtk_window_list_toplevels();
  for (GList* i = janelas; i; i = i->next)
    if (auto* v = vistaDe(GTK_WINDOW(i->data)); v && gtk_widget_get_visible(GTK_WIDGET(i->data))) vista = v;
  g_list_free(janelas);
  return vista;
}

// The launcher window as janelaLauncher opens it, on the page server at `endereco`, with the real
// bridge and the observer; navigated to the page. Null (and a failure noted) when it cannot open.
std::unique_ptr<janela> abrirLauncher(app& a, const std::string& endereco) {
  const auto icone = iconeJanela();
  ajustesJanela aj;
  aj.titulo = "Brasaforte";
  aj.largura = 1000;
  aj.altura = 640;
  aj.perfil = a.dataDir / "webview";
  aj.icone = std::as_bytes(std::span(icone.data(), icone.size()));
  aj.cache = modeloCache::documento;
  aj.enxuta = true;  // as janelaLauncher makes it
  aj.origemPermitida = "http://" + endereco;
  auto criada = janela::criar(aj);
  if (!criada) {
    ADD_FAILURE() << criada.error();
    return nullptr;
  }
  std::unique_ptr<janela> w = std::move(*criada);
  a.w = w.get();
  w->tamanho(1000, 640, restricao::fixa);
  if (auto r = registrarPonte(a, *w); !r) {
    ADD_FAILURE() << r.error();
    return nullptr;
  }
  WebKitWebView* vista = vistaAberta();
  if (!vista) {
    ADD_FAILURE() << "a janela não tem página";
    return nullptr;
  }
  // After the bridge: binding reinstalls the window's own scripts and drops any others.
  WebKitUserScript* script = webkit_user_script_new(observador, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(vista), script);
  webkit_user_script_unref(script);
  w->navegar("http://" + endereco + "/index.html");
  return w;
}

// One wait for the page's record (esperarPagina), shared with the reads still in flight.
struct espera {
  janela* w;
  std::function<bool(const json&)> cond;
  json ultimo = json::object();
  bool ativa = true;  // false once the wait has returned: a late answer is dropped
  bool cumprida = false;
  bool esgotada = false;
};
using donoEspera = std::shared_ptr<espera>;

// The answer to one read of the record, on the window's loop.
void registroLido(GObject* fonte, GAsyncResult* r, gpointer dados) {
  const std::unique_ptr<donoEspera> dono(static_cast<donoEspera*>(dados));
  espera& e = **dono;
  GError* erro = nullptr;
  JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(fonte), r, &erro);
  if (!valor) {
    if (e.ativa) ADD_FAILURE() << "o registro da página não pôde ser lido: " << (erro ? erro->message : "?");
    g_clear_error(&erro);
    return;
  }
  gchar* texto = jsc_value_to_string(valor);
  auto j = json::parse(texto ? texto : "", nullptr, false);
  g_free(texto);
  g_object_unref(valor);
  if (!e.ativa || e.cumprida || !j.is_object()) return;
  e.ultimo = std::move(j);
  if (e.cond(e.ultimo)) {
    e.cumprida = true;
    e.w->terminar();
  }
}

// A title the observer set announces a change: the record is read again.
void lerRegistro(WebKitWebView* vista, GParamSpec*, gpointer dados) {
  const char* t = webkit_web_view_get_title(vista);
  if (!t || !std::string_view(t).starts_with("observado ")) return;  // the page's own title, before the observer's
  webkit_web_view_evaluate_javascript(vista, "window.__observado()", -1, nullptr, nullptr, nullptr, registroLido,
                                      new donoEspera(*static_cast<donoEspera*>(dados)));
}

// Runs the window's loop until the page's record satisfies `cond`; returns that record, or the last one
// read when the guard fired (the guard only catches a hang).
json esperarPagina(janela& w, WebKitWebView* vista, std::function<bool(const json&)> cond) {
  auto e = std::make_shared<espera>(espera{&w, std::move(cond)});
  lerRegistro(vista, nullptr, &e);
  const gulong sinal = g_signal_connect(vista, "notify::title", G_CALLBACK(lerRegistro), &e);
  const guint guarda = g_timeout_add_seconds(
      300,
      [](gpointer dados) -> gboolean {
        auto* e = static_cast<espera*>(dados);
        e->esgotada = true;
        e->w->terminar();
        return G_SOURCE_REMOVE;
      },
      e.get());
  w.rodar();
  g_signal_handler_disconnect(vista, sinal);
  if (!e->esgotada) g_source_remove(guarda);
  e->ativa = false;
  EXPECT_TRUE(e->cumprida) << "a página não chegou lá; último estado: " << e->ultimo.dump();
  return e->ultimo;
}

// Polls `condicao` (off the window's loop) until it holds, or a hang guard passes: never a speed limit.
bool esperarAte(const std::function<bool()>& condicao) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Fields of the published state, absent ones read as empty.
std::size_t quantos(const json& j, const char* campo) { return j.contains(campo) ? j[campo].size() : 0; }

// Failures seen on the helper threads, reported on the test's thread.
class falhas {
 public:
  void anotar(std::string f) {
    std::lock_guard t(m_);
    lista_.push_back(std::move(f));
  }
  std::vector<std::string> lista() const {
    std::lock_guard t(m_);
    return lista_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> lista_;
};

TEST(Juntos, WindowPageUpdateJobsEmitPageServerAndClientAtOnce) {
  auto& s = site();
  s.definir("/noticias.json",
            standin::fixa(200, R"([{"data":"2024-05-01","titulo":"Um","resumo":"r","tags":["a"]},)"
                               R"({"data":"2024-05-02","titulo":"Dois","resumo":"r"},)"
                               R"({"data":"2024-05-03","titulo":"Três","resumo":"r"}])"));
  s.definir("/launcher/config.json", standin::fixa(200, R"({"discord":"https://discord.gg/teste"})"));
  s.definir("/jogar/", standin::fixa(200, "<html></html>", "text/html"));
  s.definir("/launcher/linux/versao.json", standin::fixa(200, manifesto("1.0.2")));
  s.definir(caminhoDownload, standin::gerada(std::int64_t{2} << 20));

  teste::pastaTemporaria t;
  app& a = lancador();
  a.exe = t / "brasaforte";
  teste::escreverScript(a.exe, "exit 0\n");  // the "game" the play action starts
  a.dataDir = t.caminho();
  a.cfg.Discord = std::string(discordPadrao);

  servidorPagina servidor(arquivosUi());
  auto endereco = servidor.iniciar();
  ASSERT_TRUE(endereco) << endereco.error();
  const int porta = std::stoi(endereco->substr(endereco->rfind(':') + 1));

  std::unique_ptr<janela> w = abrirLauncher(a, *endereco);
  ASSERT_TRUE(w);
  WebKitWebView* vista = vistaAberta();
  ASSERT_NE(vista, nullptr);

  // Events are sent only to a loaded page: the helpers start once it is there.
  auto estado = esperarPagina(*w, vista, [](const json& j) { return j.value("pronto", false); });
  ASSERT_TRUE(estado.value("pronto", false));
  EXPECT_TRUE(estado.value("manipulador", false));

  falhas f;
  std::atomic<int> paginasServidas{0}, jogadas{0}, leituras{0};
  std::vector<std::jthread> continuos;
  const std::string indice(arquivosUi().at("index.html").dados);
  for (int i = 0; i < 2; ++i)
    continuos.emplace_back([&, porta](std::stop_token parar) {
      const std::string host = "127.0.0.1:" + std::to_string(porta);
      do {
        auto r = teste::trocar(porta, teste::pedido("GET", "/", host.c_str()));
        if (!r || r->status != 200 || r->corpo != indice)
          f.anotar("servidor: GET / -> " + std::to_string(r ? r->status : 0));
        auto outro = teste::trocar(porta, teste::pedido("GET", "/logo.png", "localhost"));
        if (!outro || outro->status != 403) f.anotar("servidor: Host errado -> " + std::to_string(outro ? outro->status : 0));
        ++paginasServidas;
      } while (!parar.stop_requested());
    });
  continuos.emplace_back([&](std::stop_token parar) {
    do {
      if (auto r = a.jogar(); !r.empty()) f.anotar("jogar: " + r);
      ++jogadas;
    } while (!parar.stop_requested());
  });
  continuos.emplace_back([&](std::stop_token parar) {
    do {
      auto r = lerNoticias(a.http, urlNoticias);
      if (!r || !*r || (*r)->size() != 3) f.anotar("notícias: " + (r ? std::string("lista errada") : r.error()));
      ++leituras;
    } while (!parar.stop_requested());
  });

  // Two more update jobs beside the one the page started, all on the wrong digest, and a stream of
  // events from three threads, each stream in its own order.
  constexpr int ecos = 40;
  std::vector<std::jthread> pontuais;
  for (int i = 0; i < 2; ++i) pontuais.emplace_back([&a] { a.atualizar(); });
  for (int fio = 0; fio < 3; ++fio)
    pontuais.emplace_back([&a, fio] {
      for (int i = 0; i < ecos; ++i) emit(a, "onAtualizacao", {"eco", std::to_string(fio) + ":" + std::to_string(i)});
    });

  estado = esperarPagina(*w, vista, [](const json& j) {
    bool ecosCompletos = quantos(j, "eco") == 3;
    if (ecosCompletos)
      for (const auto& [fio, ultimo] : j["eco"].items()) ecosCompletos = ecosCompletos && ultimo == ecos - 1;
    return quantos(j, "erro") == 3 && ecosCompletos && j.value("noticias", 0) == 3;
  });
  pontuais.clear();  // joins

  EXPECT_EQ(estado["baixando"], json::array({"1.0.2", "1.0.2", "1.0.2"}));
  // Jobs that overlap take turns on the .new file: the others give up at once, none writes beside another.
  const std::set<std::string> aceitos = {prefixoErro + textoDigest, prefixoErro + std::string(mensagemOcupado)};
  int digestRecusado = 0;
  for (const auto& e : estado["erro"]) {
    EXPECT_TRUE(aceitos.contains(e.get<std::string>())) << e;
    digestRecusado += e == prefixoErro + textoDigest;
  }
  EXPECT_GE(digestRecusado, 1);
  // Progress comes only from the jobs that downloaded: every report carries the announced length, and
  // each of those jobs reported its last byte before its error.
  const std::string tamanhoDownload = std::to_string(std::int64_t{2} << 20);
  int completos = 0;
  for (const auto& p : estado["progresso"]) {
    const auto d = p.get<std::string>();
    EXPECT_TRUE(d.ends_with("/" + tamanhoDownload)) << d;
    completos += d == tamanhoDownload + "/" + tamanhoDownload;
  }
  EXPECT_EQ(completos, digestRecusado) << estado["progresso"].dump();
  EXPECT_EQ(estado["foraDeOrdem"], 0);
  EXPECT_EQ(estado["outros"], 0);
  EXPECT_EQ(estado["ok"], 0);
  // The page's own handler got the events: its message line shows an update error.
  EXPECT_TRUE(estado.value("msgErro", false));
  EXPECT_TRUE(aceitos.contains(estado.value("msg", std::string()))) << estado["msg"];
  // arInit answered from the host.
  EXPECT_EQ(estado.value("versao", std::string()), "Versão " + std::string(versaoAtual));
  EXPECT_FALSE(fs::exists(fs::path(a.exe.string() + ".new")));

  // A manifest with nothing newer: "ok", and nothing is downloaded.
  auto baixados = [&s] {
    int n = 0;
    for (const auto& r : s.requisicoes()) n += r.caminho == caminhoDownload;
    return n;
  };
  const int antes = baixados();
  EXPECT_GE(antes, 1);
  s.definir("/launcher/linux/versao.json", standin::fixa(200, manifesto(std::string(versaoAtual))));
  std::jthread semNovidade([&a] { a.atualizar(); });
  estado = esperarPagina(*w, vista, [](const json& j) { return j.value("ok", 0) == 1; });
  semNovidade.join();
  EXPECT_EQ(quantos(estado, "erro"), 3u);
  EXPECT_EQ(baixados(), antes);

  continuos.clear();  // asks each to stop, then joins
  EXPECT_GE(paginasServidas.load(), 1);
  EXPECT_GE(jogadas.load(), 1);
  EXPECT_GE(leituras.load(), 1);
  for (const auto& falha : f.lista()) ADD_FAILURE() << falha;
  for (const auto& r : s.requisicoes()) EXPECT_TRUE(r.viaProxy) << r.caminho;

  w->destruir();
  w.reset();
}

// The play check and the link opener do not wait behind a content fetch: with the news request hanging
// at the site, a press of JOGAR and of the wiki link are both carried out, and the page shows JOGAR's
// answer, while its news area still shows the loading text.
TEST(Juntos, PlayAndLinkAreServedWhileTheNewsRequestHangs) {
  auto& s = site();
  s.definir("/noticias.json", standin::pendente());
  s.definir("/launcher/config.json", standin::fixa(200, R"({"discord":"https://discord.gg/teste"})"));
  s.definir("/jogar/", standin::fixa(200, "<html></html>", "text/html"));
  s.definir("/launcher/linux/versao.json", standin::fixa(200, manifesto(std::string(versaoAtual))));
  s.esquecerRequisicoes();

  teste::pastaTemporaria t;
  app& a = lancador();
  a.exe = t / "brasaforte";
  a.dataDir = t.caminho();
  a.cfg.Discord = std::string(discordPadrao);
  teste::escreverScript(a.exe, teste::scriptQueRegistra(t / "jogo"));  // the "game" records its start
  fs::create_directory(t / "bin");
  teste::escreverScript(t / "bin" / "xdg-open", teste::scriptQueRegistra(t / "link"));
  const char* path = std::getenv("PATH");
  teste::variavelTemporaria caminho("PATH", ((t / "bin").string() + ":" + (path ? path : "")).c_str());

  servidorPagina servidor(arquivosUi());
  auto endereco = servidor.iniciar();
  ASSERT_TRUE(endereco) << endereco.error();
  std::unique_ptr<janela> w = abrirLauncher(a, *endereco);
  ASSERT_TRUE(w);
  WebKitWebView* vista = vistaAberta();
  ASSERT_NE(vista, nullptr);

  // arInit has answered, so the page has asked for the news; that request reaches the site and hangs.
  auto estado = esperarPagina(*w, vista, [](const json& j) {
    return j.value("versao", std::string()) == "Versão " + std::string(versaoAtual);
  });
  ASSERT_TRUE(esperarAte([&] {
    for (const auto& r : s.requisicoes())
      if (r.caminho == "/noticias.json") return true;
    return false;
  }));

  w->avaliar("document.getElementById('jogar').click(); document.querySelectorAll('.links button')[1].click();");
  estado = esperarPagina(*w, vista, [](const json& j) {
    const auto& m = j["mensagens"];
    return m.size() >= 2 && m[m.size() - 2] == "Abrindo o jogo…" && m.back() == "" && !j.value("jogarDesativado", true);
  });
  EXPECT_EQ(estado["noticias"], 0);
  EXPECT_TRUE(estado.value("textoNoticias", std::string()).starts_with("Carregando")) << estado["textoNoticias"];
  EXPECT_FALSE(estado.value("msgErro", true));
  const auto jogo = teste::esperarRegistro(t / "jogo");
  ASSERT_TRUE(jogo);
  EXPECT_EQ(*jogo, (std::vector<std::string>{t.caminho().string(), "--jogar"}));
  const auto link = teste::esperarRegistro(t / "link");
  ASSERT_TRUE(link);
  ASSERT_EQ(link->size(), 2u);
  EXPECT_EQ((*link)[1], urlWiki);
  int jogar = 0;
  for (const auto& r : s.requisicoes()) jogar += r.caminho == "/jogar/";
  EXPECT_EQ(jogar, 1);

  // The news request gives up at the client's limit; then the update check, behind it, says "ok".
  estado = esperarPagina(*w, vista, [](const json& j) {
    return !j.value("textoNoticias", std::string()).starts_with("Carregando") && j.value("ok", 0) == 1;
  });
  EXPECT_EQ(estado["noticias"], 0);
  w->destruir();
  w.reset();
}

}  // namespace
}  // namespace brasaforte
