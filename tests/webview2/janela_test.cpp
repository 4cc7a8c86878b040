// The WebView2 window host in this process, against the stand-in runtime: the bridge's accept rules and
// replies, the dispatch queue, the loop's end, and the controller following the window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "janela.hpp"
#include "json_escrita.hpp"
#include "vinculo.hpp"

namespace {

using namespace teste;
using brasaforte::janela;
using brasaforte::resposta;
using brasaforte::tipada;
using json = nlohmann::json;

// The stand-in's own controls, for a test on the window's thread.
struct substituto {
  HMODULE m = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
  void (*enviar)(const wchar_t*, const wchar_t*, int) =
      reinterpret_cast<decltype(enviar)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoEnviar")));
  void (*irPara)(const wchar_t*) =
      reinterpret_cast<decltype(irPara)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoIrPara")));
  void (*observar)(void (*)(void*, const char*), void*) =
      reinterpret_cast<decltype(observar)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoObservar")));
  int (*navegarPagina)(const wchar_t*) =
      reinterpret_cast<decltype(navegarPagina)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoNavegar")));
  int (*janelaNova)(const wchar_t*) =
      reinterpret_cast<decltype(janelaNova)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoJanelaNova")));
};

// Calls `f` with each record the stand-in writes, for as long as this lives.
class observador {
 public:
  observador(const substituto& s, std::function<void(const json&)> f) : s_(s), f_(std::move(f)) {
    s_.observar([](void* eu, const char* linha) { static_cast<observador*>(eu)->f_(json::parse(linha)); }, this);
  }
  ~observador() { s_.observar(nullptr, nullptr); }

 private:
  const substituto& s_;
  std::function<void(const json&)> f_;
};

constexpr const char* origemLauncher = "http://127.0.0.1:41234";

brasaforte::ajustesJanela ajustes(const std::filesystem::path& perfil, bool comPonte) {
  brasaforte::ajustesJanela a;
  a.largura = 640;
  a.altura = 400;
  a.perfil = perfil;
  if (comPonte) a.origemPermitida = origemLauncher;
  return a;
}

std::wstring chamada(int id, const char* nome, const char* args) {
  return largo(json{{"id", id}, {"nome", nome}, {"args", args}}.dump());
}

HWND janelaDoTeste() { return FindWindowW(L"BrasaforteJanela", nullptr); }

// Calls are answered only for the launcher's top-level document, with the reply rules of the bridge;
// anything else is never answered, and a reply never reaches a document that replaced the launcher's.
TEST(JanelaWebView2, PonteRespondeSoAoDocumentoDoLauncher) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", true));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  substituto s;
  ASSERT_TRUE(s.enviar && s.irPara && s.observar);

  ASSERT_TRUE(j.vincular("eco", tipada(std::function([](std::string t) { return t; }), brasaforte::jsonTexto)));
  ASSERT_TRUE(j.vincular("nada", tipada(std::function([] {}))));
  ASSERT_TRUE(j.vincular("falha", [](std::string_view) { return resposta::erro("deu <errado>"); }));
  // Runs on the worker: puts the launcher's page back on top, after the reply before it went out.
  ASSERT_TRUE(j.vincular("voltar", tipada(std::function([&j, &s] {
                           j.despachar([&s] { s.irPara(L"http://127.0.0.1:41234/"); });
                           return std::string("de volta");
                         }),
                                          brasaforte::jsonTexto)));
  j.navegar("http://127.0.0.1:41234/");

  std::map<int, std::string> respostas;  // the reply texts exactly as the host posted them
  std::vector<int> ordem;
  int esperadas = 0;
  observador o(s, [&](const json& r) {
    if (r["tipo"] != "resposta") return;
    const auto texto = r["texto"].get<std::string>();
    const int id = json::parse(texto)["id"];
    respostas[id] = texto;
    ordem.push_back(id);
    EXPECT_EQ(r["thread"], GetCurrentThreadId()) << "replies are posted on the window's thread";
    if (static_cast<int>(respostas.size()) == esperadas) j.terminar();
  });

  const wchar_t* eu = L"http://127.0.0.1:41234/";
  s.enviar(L"https://quadro.invalid/anuncio.html", chamada(90, "eco", "[\"x\"]").c_str(), 1);  // a frame
  s.enviar(L"http://127.0.0.1:41235/", chamada(91, "eco", "[\"x\"]").c_str(), 1);              // another port
  s.enviar(L"https://127.0.0.1:41234/", chamada(92, "eco", "[\"x\"]").c_str(), 1);             // another scheme
  s.enviar(eu, chamada(93, "eco", "[\"x\"]").c_str(), 0);  // posted as an object, not as the stub's text
  s.enviar(eu, L"isto não é uma chamada", 1);
  s.enviar(eu, chamada(1, "eco", "[\"a<b>&c\u2028\"]").c_str(), 1);
  s.enviar(eu, chamada(2, "nada", "[]").c_str(), 1);
  s.enviar(eu, chamada(3, "eco", "[]").c_str(), 1);
  s.enviar(eu, chamada(4, "falha", "[]").c_str(), 1);
  s.enviar(eu, chamada(5, "inexistente", "[]").c_str(), 1);
  esperadas = 5;
  j.rodar();

  ASSERT_EQ(respostas.size(), 5u);
  // The value travels as the operation's own JSON text (escaped for a script), which the stub decodes.
  EXPECT_EQ(respostas[1], R"({"id":1,"ok":true,"valor":"\"a\\u003cb\\u003e\\u0026c\\u2028\""})");
  EXPECT_EQ(respostas[2], R"({"id":2,"ok":true,"valor":"null"})");
  EXPECT_EQ(respostas[3], R"({"id":3,"ok":false,"erro":"esperado(s) 1 argumento(s), recebido(s) 0"})");
  EXPECT_EQ(respostas[4], R"({"id":4,"ok":false,"erro":"deu \u003cerrado\u003e"})");
  EXPECT_EQ(respostas[5], R"({"id":5,"ok":false,"erro":"operação desconhecida"})");
  // The worker serves the page's calls one at a time, in the order made.
  std::vector<int> servidas;
  for (int id : ordem)
    if (id != 5) servidas.push_back(id);
  EXPECT_EQ(servidas, (std::vector<int>{1, 2, 3, 4}));

  // A reply due while another document is on top is dropped; the next, after the launcher's page is
  // back, arrives.
  respostas.clear();
  s.enviar(eu, chamada(6, "eco", "[\"segredo\"]").c_str(), 1);
  s.enviar(eu, chamada(7, "voltar", "[]").c_str(), 1);
  s.irPara(L"https://outro.invalid/");
  s.enviar(eu, chamada(94, "eco", "[\"x\"]").c_str(), 1);  // the launcher's, but no longer on top
  esperadas = 1;
  j.rodar();
  ASSERT_EQ(respostas.size(), 1u);
  EXPECT_EQ(respostas.begin()->first, 7);
  for (const auto& r : reg.doTipo("resposta"))
    EXPECT_EQ(r["texto"].get<std::string>().find("segredo"), std::string::npos) << r.dump();
}

// Calls of different queues run side by side: one held in its queue does not hold the other's.
TEST(JanelaWebView2, FilasDiferentesNaoSeEsperam) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", true));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  substituto s;
  std::promise<void> liberada;
  auto livre = liberada.get_future().share();
  // Waits for the other queue's call; a guard, not a measure: left waiting, it answers "presa".
  ASSERT_TRUE(j.vincular("espera", tipada(std::function([livre] {
                                      return std::string(livre.wait_for(std::chrono::seconds(60)) ==
                                                                 std::future_status::ready
                                                             ? "livre"
                                                             : "presa");
                                    }),
                                    brasaforte::jsonTexto),
                         "lenta"));
  ASSERT_TRUE(j.vincular("libera", tipada(std::function([&liberada] { liberada.set_value(); })), "rapida"));
  j.navegar("http://127.0.0.1:41234/");
  std::vector<std::string> respostas;
  observador o(s, [&](const json& r) {
    if (r["tipo"] != "resposta") return;
    respostas.push_back(r["texto"]);
    if (respostas.size() == 2) j.terminar();
  });
  s.enviar(L"http://127.0.0.1:41234/", chamada(1, "espera", "[]").c_str(), 1);
  s.enviar(L"http://127.0.0.1:41234/", chamada(2, "libera", "[]").c_str(), 1);
  j.rodar();
  EXPECT_EQ(respostas, (std::vector<std::string>{R"({"id":2,"ok":true,"valor":"null"})",
                                                 R"({"id":1,"ok":true,"valor":"\"livre\""})"}));
}

// Bound names reach the document-created script before any navigation; a window without an allowed
// origin (the game's) binds nothing and listens to no page.
TEST(JanelaWebView2, VinculosAntesDaNavegacaoESoComOrigem) {
  pastaTemporaria perfil;
  {
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "a", true));
    ASSERT_TRUE(w) << w.error();
    for (const char* nome : {"um", "dois"}) ASSERT_TRUE((*w)->vincular(nome, [](std::string_view) { return resposta::nada(); }));
    EXPECT_FALSE((*w)->vincular("não-é-nome", [](std::string_view) { return resposta::nada(); }));
    (*w)->navegar("http://127.0.0.1:41234/");
    const auto nav = reg.ultimo("navegar");
    ASSERT_FALSE(nav.is_null());
    ASSERT_EQ(nav["scripts"].size(), 1u) << "one script, the last, replaces the earlier ones";
    EXPECT_NE(nav["scripts"][0].get<std::string>().find(R"(["um","dois"])"), std::string::npos);
    EXPECT_EQ(reg.doTipo("assinar").size(), 4u);  // ProcessFailed, WebMessageReceived, and confinement
  }
  {
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "b", false));
    ASSERT_TRUE(w) << w.error();
    EXPECT_FALSE((*w)->vincular("um", [](std::string_view) { return resposta::nada(); }));
    (*w)->navegar("https://exemplo.invalid/");
    EXPECT_TRUE(reg.ultimo("navegar")["scripts"].empty());
    for (const auto& a : reg.doTipo("assinar")) EXPECT_EQ(a["evento"], "ProcessFailed");  // browses freely
  }
}

// The launcher's window stays on its origin: the page cannot take it elsewhere nor open windows, while
// the host still can; a window without an allowed origin browses as a browser does.
TEST(JanelaWebView2, JanelaComOrigemFicaNela) {
  pastaTemporaria perfil;
  {
    SCOPED_TRACE("com origem");
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "a", true));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    ASSERT_TRUE(s.navegarPagina && s.janelaNova);
    (*w)->navegar("http://127.0.0.1:41234/");
    EXPECT_EQ(s.navegarPagina(L"http://127.0.0.1:41234/outra"), 1);
    EXPECT_EQ(s.navegarPagina(L"https://exemplo.invalid/"), 0);
    EXPECT_EQ(s.navegarPagina(L"http://127.0.0.1:41235/"), 0);
    EXPECT_EQ(s.navegarPagina(L"javascript:alert(1)"), 0);
    EXPECT_EQ(s.janelaNova(L"https://exemplo.invalid/popup"), 0);
    (*w)->navegar("https://exemplo.invalid/pedida");  // the host's own request goes through
    EXPECT_FALSE(reg.ultimo("navegacao")["cancelada"]);
    EXPECT_EQ(s.navegarPagina(L"https://exemplo.invalid/depois"), 0) << "let through once, not from then on";
    bool semArraste = false;
    for (const auto& a : reg.doTipo("ajuste"))
      if (a["nome"] == "AllowExternalDrop") semArraste = !a["valor"].get<bool>();
    EXPECT_TRUE(semArraste);
  }
  {
    SCOPED_TRACE("sem origem");
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "b", false));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    (*w)->navegar("https://exemplo.invalid/");
    EXPECT_EQ(s.navegarPagina(L"https://outro.invalid/"), 1);
    EXPECT_EQ(s.janelaNova(L"https://outro.invalid/popup"), 1) << "the runtime's own pop-up";
  }
}

// Work from other threads runs on the window's thread, in each thread's order, none lost; a script
// evaluated from such work runs there too.
TEST(JanelaWebView2, DespachoEmOrdemSemPerdas) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  const DWORD eu = GetCurrentThreadId();
  constexpr int porThread = 2000, threads = 4;
  std::vector<std::vector<int>> vistos(threads);
  bool foraDaThread = false;
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < porThread; ++i)
        j.despachar([&, t, i] {
          foraDaThread = foraDaThread || GetCurrentThreadId() != eu;
          vistos[t].push_back(i);
        });
      j.despachar([&j] { j.avaliar("window.onAtualizacao && window.onAtualizacao(\"ok\",\"\")"); });
    });
  for (auto& t : ts) t.join();
  std::thread([&j] { j.despachar([&j] { j.terminar(); }); }).join();
  j.rodar();
  EXPECT_FALSE(foraDaThread);
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(vistos[t].size(), static_cast<std::size_t>(porThread)) << "thread " << t;
    for (int i = 0; i < porThread; ++i) ASSERT_EQ(vistos[t][i], i) << "thread " << t;
  }
  const auto scripts = reg.doTipo("avaliar");
  ASSERT_EQ(scripts.size(), static_cast<std::size_t>(threads));
  for (const auto& s : scripts) EXPECT_EQ(s["thread"], eu);
}

// `terminar` from another thread ends a running loop; the close box ends it too and hides the window.
TEST(JanelaWebView2, TerminarEFecharEncerramOLaco) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  std::thread outra;
  j.despachar([&] { outra = std::thread([&j] { j.terminar(); }); });  // from inside the running loop
  j.rodar();
  outra.join();

  const HWND h = janelaDoTeste();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsWindowVisible(h));
  j.despachar([h] { PostMessageW(h, WM_CLOSE, 0, 0); });
  j.rodar();
  EXPECT_FALSE(IsWindowVisible(h));
}

// The web view fills the client area whatever its size, and activating the window focuses the page.
TEST(JanelaWebView2, ControladorSegueAJanela) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  j.tamanho(700, 450, brasaforte::restricao::nenhuma);
  const HWND h = janelaDoTeste();
  ASSERT_NE(h, nullptr);
  for (const SIZE s : {SIZE{900, 600}, SIZE{500, 350}}) {
    SetWindowPos(h, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT c;
    GetClientRect(h, &c);
    const auto l = reg.ultimo("limites");
    ASSERT_FALSE(l.is_null());
    EXPECT_EQ(l["largura"], c.right - c.left);
    EXPECT_EQ(l["altura"], c.bottom - c.top);
  }

  const auto focos = reg.doTipo("foco").size();
  const HWND outra = CreateWindowExW(0, L"STATIC", L"outra", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(outra, nullptr);
  SetForegroundWindow(outra);
  SetActiveWindow(outra);
  SetForegroundWindow(h);
  SetActiveWindow(h);
  DestroyWindow(outra);
  EXPECT_GT(reg.doTipo("foco").size(), focos);
}

}  // namespace
