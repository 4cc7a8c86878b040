// The WebView2 window host in this process, against the stand-in runtime: the bridge's accept rules and
// replies, the dispatch queue, the loop's end, the controller following the window, the start's retries,
// placement in the work area, full screen, the game window's guards (pop-ups, a second download,
// permissions asked in Portuguese, browser keys left to the page, a page that stops responding), the
// background colour from the first frame, and the host's references to the runtime's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "webview2_win32.hpp"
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
  int (*janelaNovaGesto)(const wchar_t*, int) = reinterpret_cast<decltype(janelaNovaGesto)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoJanelaNovaGesto")));
  int (*janelaNovaTamanho)(const wchar_t*, unsigned, unsigned) = reinterpret_cast<decltype(janelaNovaTamanho)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoJanelaNovaTamanho")));
  void (*fecharPopup)() =
      reinterpret_cast<decltype(fecharPopup)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoFecharPopup")));
  HWND (*janelaDoPopup)() =
      reinterpret_cast<decltype(janelaDoPopup)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoJanelaDoPopup")));
  int (*permissao)(const wchar_t*, int) =
      reinterpret_cast<decltype(permissao)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoPermissao")));
  int (*permissaoSalva)(const wchar_t*, int) = reinterpret_cast<decltype(permissaoSalva)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoPermissaoSalva")));
  void (*telaCheia)(int) =
      reinterpret_cast<decltype(telaCheia)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoTelaCheia")));
  int (*tecla)(unsigned, int) =
      reinterpret_cast<decltype(tecla)>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoTecla")));
  void (*falharProcesso)(int) = reinterpret_cast<decltype(falharProcesso)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoFalharProcesso")));
  void (*teclaCom)(unsigned, int, char*, int) = reinterpret_cast<decltype(teclaCom)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoTeclaCom")));

  // Where a key press with modifiers (1 Ctrl, 2 Shift, 4 Alt) ended: "host", the browser's own action
  // ("busca", "recarga", ...), or "pagina".
  std::string destinoTecla(unsigned vk, int mods) const {
    char d[64] = "";
    teclaCom(vk, mods, d, sizeof d);
    return d;
  }
};

// The stand-in's count of its live objects and of calls on freed ones (zero before it is loaded).
std::pair<long, long> contas() {
  using f = void (*)(long*, long*);
  const HMODULE m = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
  auto c = m ? reinterpret_cast<f>(reinterpret_cast<void (*)()>(GetProcAddress(m, "substitutoContas"))) : nullptr;
  long vivos = 0, mortos = 0;
  if (c) c(&vivos, &mortos);
  return {vivos, mortos};
}

// Every test ends with the host holding none of the runtime's objects it was given (each window is gone
// by then) and having released none too many.
class JanelaWebView2 : public ::testing::Test {
 protected:
  void SetUp() override { antes_ = contas(); }
  void TearDown() override {
    const auto depois = contas();
    EXPECT_EQ(depois.first, antes_.first) << "objects of the runtime the host still holds (a leak)";
    EXPECT_EQ(depois.second, antes_.second) << "calls on objects already freed (a release too many)";
  }

 private:
  std::pair<long, long> antes_;
};

// Navigates and waits until the runtime has committed a document (NavigationStarting and the commit
// come later, through the loop).
void navegarAteCommit(janela& j, const registro& reg, const std::string& url) {
  const auto antes = reg.doTipo("commit").size();
  j.navegar(url);
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("commit").size() > antes; })) << url;
}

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
TEST_F(JanelaWebView2, PonteRespondeSoAoDocumentoDoLauncher) {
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
  navegarAteCommit(j, reg, "http://127.0.0.1:41234/");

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
TEST_F(JanelaWebView2, FilasDiferentesNaoSeEsperam) {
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
  navegarAteCommit(j, reg, "http://127.0.0.1:41234/");
  std::vector<std::string> respostas;
  observador o(s, [&](const json& r) {
    if (r["tipo"] != "resposta") return;
    respostas.push_back(r["texto"]);
    if (respostas.size() == 2) j.terminar();
  });
  s.enviar(L"http://127.0.0.1:41234/", chamada(1, "espera", "[]").c_str(), 1);
  s.enviar(L"http://127.0.0.1:41234/", chamada(2, "libera", "[]").c_str(), 1);
  j.rodar();
  // The slow call was freed by the other queue's call ("livre", not "presa"); once freed, the two
  // workers post their answers in either order.
  std::sort(respostas.begin(), respostas.end());
  EXPECT_EQ(respostas, (std::vector<std::string>{R"({"id":1,"ok":true,"valor":"\"livre\""})",
                                                 R"({"id":2,"ok":true,"valor":"null"})"}));
}

// A reload keeps Source and starts the page's call numbers again: the reply due to the previous
// document's call 1 reaches the reloaded document, whose script must not take it for its own call 1.
// F5 while arJogar waits does exactly that.
TEST_F(JanelaWebView2, RecargaNaoLiquidaAChamadaDoNovoDocumentoComARespostaDoAnterior) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", true));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  substituto s;
  const auto chamar = reinterpret_cast<int (*)(const wchar_t*, const wchar_t*)>(
      reinterpret_cast<void (*)()>(GetProcAddress(s.m, "substitutoChamar")));
  const auto recarregar =
      reinterpret_cast<void (*)()>(GetProcAddress(s.m, "substitutoRecarregarPagina"));
  ASSERT_TRUE(chamar && recarregar);

  std::promise<void> solta;
  auto liberada = solta.get_future().share();
  auto comecou = std::make_shared<std::atomic<bool>>(false);
  // Waits until the reloaded page lets it go; a guard, not a measure.
  ASSERT_TRUE(j.vincular("arJogar", tipada(std::function([comecou, liberada] {
                                      *comecou = true;
                                      liberada.wait_for(std::chrono::seconds(60));
                                      return std::string("do documento anterior");
                                    }),
                                    brasaforte::jsonTexto),
                         "jogar"));
  ASSERT_TRUE(j.vincular("eco", tipada(std::function([](std::string t) { return t; }), brasaforte::jsonTexto), "jogar"));
  ASSERT_TRUE(j.vincular("libera", tipada(std::function([&solta] { solta.set_value(); })), "outra"));
  navegarAteCommit(j, reg, std::string(origemLauncher) + "/");

  EXPECT_EQ(chamar(L"arJogar", L"[]"), 1);
  ASSERT_TRUE(bombearAte([&] { return comecou->load(); }));
  const auto commits = reg.doTipo("commit").size();
  recarregar();
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("commit").size() > commits; }));
  EXPECT_EQ(reg.ultimo("commit")["url"], std::string(origemLauncher) + "/") << "the same Source";
  const auto novo = reg.ultimo("documentoPagina")["numero"];
  // The reloaded page's call 1 waits behind arJogar in its queue; call 2 lets arJogar go, so its reply
  // goes out while the new call 1 is still waiting.
  EXPECT_EQ(chamar(L"eco", L"[\"do documento novo\"]"), 1);
  EXPECT_EQ(chamar(L"libera", L"[]"), 2);
  // What reached the reloaded document, taken or left alone.
  const auto doNovo = [&](const char* tipo) {
    std::vector<json> r;
    for (const auto& l : reg.doTipo(tipo))
      if (l["documento"] == novo) r.push_back(l);
    return r;
  };
  ASSERT_TRUE(bombearAte([&] { return doNovo("liquidada").size() + doNovo("respostaIgnorada").size() >= 3; }));

  std::map<int, json> liquidadas;
  for (const auto& l : doNovo("liquidada")) liquidadas[l["id"]] = l;
  ASSERT_EQ(liquidadas.size(), 2u) << json(doNovo("liquidada")).dump();
  EXPECT_EQ(liquidadas[1]["nome"], "eco");
  EXPECT_EQ(liquidadas[1]["valor"], "\"do documento novo\"");
  EXPECT_EQ(liquidadas[2]["nome"], "libera");
  EXPECT_EQ(liquidadas[2]["valor"], "null");
  // The previous document's reply reached the new one, which left it alone.
  const auto ignoradas = doNovo("respostaIgnorada");
  ASSERT_EQ(ignoradas.size(), 1u) << json(ignoradas).dump();
  EXPECT_NE(ignoradas[0]["texto"].get<std::string>().find("do documento anterior"), std::string::npos);
}

// Bound names reach the document-created script before any navigation; a window without an allowed
// origin (the game's) binds nothing and listens to no page.
TEST_F(JanelaWebView2, VinculosAntesDaNavegacaoESoComOrigem) {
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
    // ProcessFailed, WebMessageReceived, and confinement: navigations, new windows, permissions.
    EXPECT_EQ(reg.doTipo("assinar").size(), 5u);
  }
  {
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "b", false));
    ASSERT_TRUE(w) << w.error();
    EXPECT_FALSE((*w)->vincular("um", [](std::string_view) { return resposta::nada(); }));
    (*w)->navegar("https://exemplo.invalid/");
    EXPECT_TRUE(reg.ultimo("navegar")["scripts"].empty());
    for (const auto& a : reg.doTipo("assinar")) {  // browses freely: no bridge, no confinement
      EXPECT_NE(a["evento"], "WebMessageReceived");
      EXPECT_NE(a["evento"], "NavigationStarting");
    }
  }
}

// The launcher's window stays on its origin: the page cannot take it elsewhere nor open windows, while
// the host still can; a window without an allowed origin browses as a browser does.
TEST_F(JanelaWebView2, JanelaComOrigemFicaNela) {
  pastaTemporaria perfil;
  {
    SCOPED_TRACE("com origem");
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "a", true));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    ASSERT_TRUE(s.navegarPagina && s.janelaNova);
    navegarAteCommit(**w, reg, "http://127.0.0.1:41234/");
    EXPECT_EQ(s.navegarPagina(L"http://127.0.0.1:41234/outra"), 1);
    EXPECT_EQ(s.navegarPagina(L"https://exemplo.invalid/"), 0);
    EXPECT_EQ(s.navegarPagina(L"http://127.0.0.1:41235/"), 0);
    EXPECT_EQ(s.navegarPagina(L"javascript:alert(1)"), 0);
    EXPECT_EQ(s.janelaNova(L"https://exemplo.invalid/popup"), 0);
    navegarAteCommit(**w, reg, "https://exemplo.invalid/pedida");  // the host's own request goes through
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
    navegarAteCommit(**w, reg, "https://exemplo.invalid/");
    EXPECT_EQ(s.navegarPagina(L"https://outro.invalid/"), 1);
    EXPECT_EQ(s.janelaNova(L"https://outro.invalid/popup"), 1) << "a pop-up";
    ASSERT_TRUE(bombearAte([&] { return !reg.doTipo("janelaNovaConcluida").empty(); }));
  }
}

// Work from other threads runs on the window's thread, in each thread's order, none lost; a script
// evaluated from such work runs there too.
TEST_F(JanelaWebView2, DespachoEmOrdemSemPerdas) {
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
TEST_F(JanelaWebView2, TerminarEFecharEncerramOLaco) {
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
TEST_F(JanelaWebView2, ControladorSegueAJanela) {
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


// A window closed by a WM_CLOSE sent from another thread (End task, the Restart Manager) ends its loop:
// such a send is handled inside GetMessageW, which returns only for a posted message.
TEST_F(JanelaWebView2, FecharDeOutraThreadEncerraOLaco) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  const HWND h = janelaDoTeste();
  ASSERT_NE(h, nullptr);
  HANDLE fim = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> resgatada = false;
  std::thread fechar, guarda;
  // From inside the running loop, once it waits for messages: the send, and a hang guard that wakes the
  // loop by a posted message if the close alone did not (the test then fails).
  j.despachar([&] {
    fechar = std::thread([h] { SendMessageW(h, WM_CLOSE, 0, 0); });
    guarda = std::thread([&, h] {
      if (WaitForSingleObject(fim, 60000) == WAIT_TIMEOUT) {
        resgatada = true;
        PostMessageW(h, WM_NULL, 0, 0);
      }
    });
  });
  j.rodar();
  SetEvent(fim);
  fechar.join();
  guarda.join();
  CloseHandle(fim);
  EXPECT_FALSE(resgatada) << "the loop ended only at a later message";
  EXPECT_FALSE(IsWindowVisible(h));
}

// The runtime's passing failures at the start are tried again; the window then gets its web view. A
// browser of other options on the folder (ERROR_INVALID_STATE) lasts as long as it lives: outside a
// hand-over it is not tried again, and the window is given without a web view, saying why.
TEST_F(JanelaWebView2, FalhaPassageiraDoInicioETentadaDeNovo) {
  const struct {
    const char* roteiro;
    std::size_t ambientes, controladores;  // what the runtime was asked for in all
    brasaforte::faltaVista falta;
  } casos[] = {
      {"falha-ambiente-adiada-uma", 2, 1, brasaforte::faltaVista::nenhuma},  // E_ABORT, through the loop
      {"falha-ambiente-uma", 1, 0, brasaforte::faltaVista::perfilOcupado},    // at once, from the entry point
      {"falha-controlador-uma", 1, 1, brasaforte::faltaVista::perfilOcupado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.roteiro);
    pastaTemporaria perfil;
    registro reg(c.roteiro);
    auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
    ASSERT_TRUE(w) << w.error();
    EXPECT_EQ(reg.doTipo("ambiente").size(), c.ambientes);
    EXPECT_EQ(reg.doTipo("controlador").size(), c.controladores);
    EXPECT_EQ((*w)->semVista(), c.falta);
    if (c.falta == brasaforte::faltaVista::nenhuma) navegarAteCommit(**w, reg, "https://exemplo.invalid/");
  }
}

// A runtime whose folder lacks the browser: the missing-runtime box, as with no runtime at all.
TEST_F(JanelaWebView2, RuntimeSemNavegadorNaoDaJanela) {
  pastaTemporaria perfil;
  registro reg("sem-executavel");
  const auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_FALSE(w);
  EXPECT_EQ(reg.doTipo("ambiente").size(), 1u) << "not tried again";
}

// Minimised, the page is told it is not seen (it stops rendering); restored, it is again.
TEST_F(JanelaWebView2, MinimizadaAPaginaNaoEVista) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", false));
  ASSERT_TRUE(w) << w.error();
  (*w)->tamanho(700, 450, brasaforte::restricao::nenhuma);
  const HWND h = janelaDoTeste();
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_FALSE(reg.ultimo("visivel").is_null());
  EXPECT_FALSE(reg.ultimo("visivel")["valor"]);
  ShowWindow(h, SW_RESTORE);
  EXPECT_TRUE(reg.ultimo("visivel")["valor"]);
  const auto l = reg.ultimo("limites");
  EXPECT_EQ(l["largura"], 700);
  EXPECT_EQ(l["altura"], 450);
}

RECT retanguloDe(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}
bool iguais(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
RECT monitorDe(HWND h) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcMonitor;
}

// The game window's full screen, by the page's element or by F11: borderless over its monitor, and
// back to the placement and frame it had. The launcher's window leaves F11 alone.
TEST_F(JanelaWebView2, TelaCheiaPelaPaginaEPorF11) {
  pastaTemporaria perfil;
  {
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "jogo", false));
    ASSERT_TRUE(w) << w.error();
    (*w)->tamanho(700, 450, brasaforte::restricao::nenhuma);
    const HWND h = janelaDoTeste();
    substituto s;
    ASSERT_TRUE(s.telaCheia && s.tecla);
    const RECT antes = retanguloDe(h);
    const LONG_PTR estilo = GetWindowLongPtrW(h, GWL_STYLE);
    const RECT monitor = monitorDe(h);
    auto conferirCheia = [&](const char* como) {
      SCOPED_TRACE(como);
      EXPECT_TRUE(iguais(retanguloDe(h), monitor));
      EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION, 0);
      EXPECT_EQ(reg.ultimo("limites")["largura"], monitor.right - monitor.left);
    };
    auto conferirDeVolta = [&](const char* como) {
      SCOPED_TRACE(como);
      EXPECT_TRUE(iguais(retanguloDe(h), antes));
      EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), estilo);
      EXPECT_EQ(reg.ultimo("limites")["largura"], 700);
    };
    s.telaCheia(1);
    conferirCheia("elemento da página");
    s.telaCheia(0);
    conferirDeVolta("elemento saiu");

    EXPECT_EQ(s.tecla(VK_F11, 0), 1);
    conferirCheia("F11");
    EXPECT_EQ(s.tecla(VK_F11, 1), 1) << "a key held down is the same press";
    conferirCheia("F11 segurada");
    EXPECT_EQ(s.tecla(VK_F11, 0), 1);
    conferirDeVolta("F11 de novo");

    // F11 while the page shows its element: both leave.
    s.telaCheia(1);
    EXPECT_EQ(s.tecla(VK_F11, 0), 1);
    conferirDeVolta("F11 com o elemento");
    EXPECT_NE(reg.ultimo("avaliar")["texto"].get<std::string>().find("exitFullscreen"), std::string::npos);
    EXPECT_EQ(s.tecla(VK_F5, 0), 0) << "other keys stay the runtime's";
  }
  {
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / "launcher", true));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    const RECT antes = retanguloDe(janelaDoTeste());
    EXPECT_EQ(s.tecla(VK_F11, 0), 0);
    EXPECT_TRUE(iguais(retanguloDe(janelaDoTeste()), antes));
  }
}

// In the game window the browser keeps reload, find, print, zoom and the history keys, and F11 is the
// window's; its other accelerator keys (find again, caret browsing) reach the page, as a game needs.
// The launcher's window keeps the runtime's own rules.
TEST_F(JanelaWebView2, TeclasDoNavegadorQueOJogoRecebe) {
  constexpr int ctrl = 1, shift = 2, alt = 4;
  struct caso {
    const char* nome;
    unsigned vk;
    int mods;
    const char* jogo;      // where the key ends in the game window
    const char* launcher;  // and in the launcher's
  };
  const caso casos[] = {
      {"F3", VK_F3, 0, "pagina", "busca"},
      {"Shift+F3", VK_F3, shift, "pagina", "busca"},
      {"F7", VK_F7, 0, "pagina", "navegacaoPorCursor"},
      {"Ctrl+G", 'G', ctrl, "pagina", "busca"},
      {"Ctrl+Shift+G", 'G', ctrl | shift, "pagina", "busca"},
      {"Ctrl+S", 'S', ctrl, "pagina", "outra"},
      {"F5", VK_F5, 0, "recarga", "recarga"},
      {"Ctrl+F5", VK_F5, ctrl, "recarga", "recarga"},
      {"Ctrl+R", 'R', ctrl, "recarga", "recarga"},
      {"Ctrl+Shift+R", 'R', ctrl | shift, "recarga", "recarga"},
      {"Ctrl+F", 'F', ctrl, "busca", "busca"},
      {"Ctrl+P", 'P', ctrl, "impressao", "impressao"},
      {"Ctrl+mais", VK_OEM_PLUS, ctrl, "zoom", "zoom"},
      {"Ctrl+menos", VK_SUBTRACT, ctrl, "zoom", "zoom"},
      {"Ctrl+0", '0', ctrl, "zoom", "zoom"},
      {"Alt+Esquerda", VK_LEFT, alt, "historico", "historico"},
      {"Alt+Direita", VK_RIGHT, alt, "historico", "historico"},
      {"F11", VK_F11, 0, "host", "pagina"},
      {"letra", 'W', 0, "pagina", "pagina"},
  };
  pastaTemporaria perfil;
  for (const bool comPonte : {false, true}) {
    SCOPED_TRACE(comPonte ? "launcher" : "jogo");
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / (comPonte ? "l" : "j"), comPonte));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    ASSERT_TRUE(s.teclaCom);
    for (const auto& c : casos) {
      EXPECT_EQ(s.destinoTecla(c.vk, c.mods), comPonte ? c.launcher : c.jogo) << c.nome;
      // F11 in the game window went full screen: back, for the next key.
      if (!comPonte && c.vk == VK_F11) s.destinoTecla(VK_F11, 0);
    }
  }
}

// Both kinds of window paint the page's background colour behind the web view, and tell the web view.
TEST_F(JanelaWebView2, FundoNaCorDaPagina) {
  pastaTemporaria perfil;
  for (const bool comPonte : {false, true}) {
    SCOPED_TRACE(comPonte ? "launcher" : "jogo");
    registro reg;
    auto a = ajustes(perfil.caminho() / (comPonte ? "l" : "j"), comPonte);
    a.corFundo = 0x10203a;
    auto w = janela::criar(a);
    ASSERT_TRUE(w) << w.error();
    const auto cor = reg.ultimo("corFundo");
    ASSERT_FALSE(cor.is_null());
    EXPECT_EQ(cor["cor"], 0x10203a);
    EXPECT_EQ(cor["alfa"], 255);
    // What the window paints where no web view covers it (before it is ready, while it resizes).
    HDC tela = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(tela);
    HBITMAP bitmap = CreateCompatibleBitmap(tela, 64, 64);
    HGDIOBJ velho = SelectObject(dc, bitmap);
    SendMessageW(janelaDoTeste(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0x10, 0x20, 0x3a));
    SelectObject(dc, velho);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, tela);
  }
}

// The runtime's very first frame is already the page's colour (its child window paints before the
// controller's colour arrives), unless the player's environment chose one; the variable the window set
// for that is gone once the window is made, so no process started later inherits it.
TEST_F(JanelaWebView2, PrimeiroQuadroNaCorDaPagina) {
  constexpr const wchar_t* variavel = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
  struct caso {
    const char* nome;
    std::optional<std::uint32_t> corPagina;
    const wchar_t* doJogador;  // the player's own variable, or none
    long cor, alfa;            // the first frame
  };
  const caso casos[] = {
      {"cor da página", 0x10203a, nullptr, 0x10203a, 255},
      {"cor escolhida pelo jogador", 0x10203a, L"FF405060", 0x405060, 255},
      {"sem cor", std::nullopt, nullptr, 0xffffff, 255},
  };
  pastaTemporaria perfil;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    SetEnvironmentVariableW(variavel, c.doJogador);
    registro reg;
    auto a = ajustes(perfil.caminho() / "jogo", false);
    a.corFundo = c.corPagina;
    auto w = janela::criar(a);
    ASSERT_TRUE(w) << w.error();
    const auto quadro = reg.ultimo("primeiroQuadro");
    ASSERT_FALSE(quadro.is_null());
    EXPECT_EQ(quadro["cor"], c.cor);
    EXPECT_EQ(quadro["alfa"], c.alfa);
    wchar_t depois[32] = L"";
    const DWORD n = GetEnvironmentVariableW(variavel, depois, 32);
    if (c.doJogador) {
      EXPECT_EQ(std::wstring(depois, n), c.doJogador) << "the player's variable is left alone";
    } else {
      EXPECT_EQ(n, 0u) << "left set after the window was made";
    }
    if (c.corPagina) {
      EXPECT_EQ(reg.ultimo("corFundo")["cor"], *c.corPagina) << "the controller's colour too";
    }
  }
  SetEnvironmentVariableW(variavel, nullptr);
}

// The game window opens a pop-up only for the player's gesture; the launcher's opens none at all.
TEST_F(JanelaWebView2, PopUpSoPorGestoDoJogador) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "jogo", false));
  ASSERT_TRUE(w) << w.error();
  substituto s;
  ASSERT_TRUE(s.janelaNovaGesto);
  EXPECT_EQ(s.janelaNovaGesto(L"https://exemplo.invalid/clique", 1), 1);
  EXPECT_EQ(s.janelaNovaGesto(L"https://exemplo.invalid/temporizador", 0), 0);
  EXPECT_EQ(s.janelaNovaGesto(L"https://exemplo.invalid/laco", 0), 0);
  // The click's pop-up opens once its view is ready.
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("janelaNovaConcluida").size() == 3; }));
  EXPECT_EQ(reg.ultimo("janelaNovaConcluida")["destino"], "host");
}

// The game window opens the player's pop-up itself, in a window of its own with a view of the same
// environment: titled and iconed as ours, at the size the page asks for, in the page's colour, with no
// developer tools or context menu and the game window's questions and keys; the page's window.close()
// closes it. A request without a gesture opens nothing, and the runtime never opens a window of its own.
TEST_F(JanelaWebView2, PopUpAbertoPeloHostComAsRegrasDoJogo) {
  pastaTemporaria perfil;
  registro reg;
  auto a = ajustes(perfil.caminho() / "jogo", false);
  a.corFundo = 0x10203a;
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  substituto s;
  ASSERT_TRUE(s.janelaNovaTamanho && s.fecharPopup && s.janelaDoPopup);
  navegarAteCommit(**w, reg, "https://exemplo.invalid/jogar/");

  EXPECT_EQ(s.janelaNovaGesto(L"https://exemplo.invalid/temporizador", 0), 0);
  ASSERT_EQ(reg.doTipo("janelaNovaConcluida").size(), 1u);
  EXPECT_EQ(reg.ultimo("janelaNovaConcluida")["destino"], "nenhum");

  EXPECT_EQ(s.janelaNovaTamanho(L"https://exemplo.invalid/loja", 500, 300), 1);
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("janelaNovaConcluida").size() == 2; }));
  const auto aberta = reg.ultimo("janelaNovaConcluida");
  EXPECT_EQ(aberta["destino"], "host") << "the runtime's own pop-up window opened";
  EXPECT_TRUE(aberta["adiada"]);
  EXPECT_EQ(aberta["titulo"], "Brasaforte");
  EXPECT_TRUE(aberta["icone1"]);
  EXPECT_TRUE(aberta["visivel"]);
  EXPECT_EQ(aberta["cliente"]["largura"], 500);
  EXPECT_EQ(aberta["cliente"]["altura"], 300);
  std::map<std::string, bool> ajustesDoPopup;
  for (const auto& r : reg.doTipo("ajuste"))
    if (r.value("popup", false)) ajustesDoPopup[r["nome"]] = r["valor"];
  EXPECT_EQ(ajustesDoPopup, (std::map<std::string, bool>{{"AreDefaultContextMenusEnabled", false},
                                                         {"AreDevToolsEnabled", false}}));
  std::map<std::string, int> eventos;
  for (const auto& r : reg.doTipo("assinar")) ++eventos[r["evento"]];
  EXPECT_EQ(eventos["PermissionRequested"], 2) << "the pop-up asks as the game window does";
  EXPECT_EQ(eventos["NewWindowRequested"], 2) << "the pop-up keeps the gesture rule";
  EXPECT_EQ(eventos["AcceleratorKeyPressed"], 2) << "the pop-up keeps the game's keys";
  EXPECT_EQ(eventos["WindowCloseRequested"], 1);
  const auto corPopup = reg.doTipo("corFundo");
  ASSERT_EQ(corPopup.size(), 2u);
  EXPECT_EQ(corPopup.back()["cor"], 0x10203a);

  const HWND popup = s.janelaDoPopup();
  ASSERT_TRUE(popup && IsWindowVisible(popup));
  s.fecharPopup();
  ASSERT_TRUE(bombearAte([&] { return !IsWindow(popup); })) << "window.close() left the pop-up open";
  const auto fechados = reg.doTipo("fecharControlador");
  ASSERT_EQ(fechados.size(), 1u);
  EXPECT_TRUE(fechados.back()["popup"]) << "the game window's controller closed";
  EXPECT_TRUE(IsWindow(janelaDoTeste()) && IsWindowVisible(janelaDoTeste())) << "the game window stays";
}

constexpr int permitir = COREWEBVIEW2_PERMISSION_STATE_ALLOW, negar = COREWEBVIEW2_PERMISSION_STATE_DENY,
              padrao = COREWEBVIEW2_PERMISSION_STATE_DEFAULT, adiada = -1;

// The launcher's page gets no permission at all; in the game's, the kinds the player is not asked
// about keep the runtime's own handling.
TEST_F(JanelaWebView2, LauncherNaoConcedePermissoes) {
  pastaTemporaria perfil;
  for (const bool comPonte : {true, false}) {
    SCOPED_TRACE(comPonte ? "launcher" : "jogo");
    registro reg;
    auto w = janela::criar(ajustes(perfil.caminho() / (comPonte ? "l" : "j"), comPonte));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    ASSERT_TRUE(s.permissao);
    if (!comPonte) {
      EXPECT_EQ(s.permissao(L"http://127.0.0.1:41234/", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ), padrao);
      continue;
    }
    for (int tipo : {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
                     COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS,
                     COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ}) {
      SCOPED_TRACE(tipo);
      EXPECT_EQ(s.permissao(L"http://127.0.0.1:41234/", tipo), negar);
    }
  }
}

// Answers the message boxes of thread `thread`, one answer each in order, and keeps what they said.
class respondedor {
 public:
  respondedor(DWORD thread, std::vector<int> respostas) : thread_(thread), respostas_(std::move(respostas)) {
    t_ = std::thread([this] { rodar(); });
  }
  ~respondedor() {
    parar_ = true;
    t_.join();
  }
  std::vector<std::string> textos() {
    std::lock_guard l(m_);
    return textos_;
  }

 private:
  void rodar() {
    std::size_t proxima = 0;
    while (!parar_) {
      HWND caixa = nullptr;
      EnumThreadWindows(
          thread_,
          [](HWND h, LPARAM p) -> BOOL {
            wchar_t classe[16];
            if (IsWindowVisible(h) && GetClassNameW(h, classe, 16) && std::wstring_view(classe) == L"#32770") {
              *reinterpret_cast<HWND*>(p) = h;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&caixa));
      if (caixa && proxima < respostas_.size()) {
        std::string texto;
        EnumChildWindows(
            caixa,
            [](HWND h, LPARAM p) -> BOOL {
              wchar_t t[512];
              if (GetWindowTextW(h, t, 512) > 0) *reinterpret_cast<std::string*>(p) += utf8(t) + "|";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&texto));
        {
          std::lock_guard l(m_);
          textos_.push_back(texto);
        }
        PostMessageW(caixa, WM_COMMAND, respostas_[proxima++], 0);
        // Until this box is gone, it is not a new question.
        while (!parar_ && IsWindow(caixa) && IsWindowVisible(caixa)) Sleep(20);
      }
      Sleep(20);
    }
  }
  DWORD thread_;
  std::vector<int> respostas_;
  std::atomic<bool> parar_ = false;
  std::mutex m_;
  std::vector<std::string> textos_;
  std::thread t_;
};

// A page's second automatic download asks the player, in Portuguese and once per site: the answer holds
// for that site until the window closes, and is not kept in the profile.
TEST_F(JanelaWebView2, DownloadsMultiplosPerguntamUmaVezPorSite) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "jogo", false));
  ASSERT_TRUE(w) << w.error();
  substituto s;
  constexpr int varios = COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS;
  respondedor r(GetCurrentThreadId(), {IDYES, IDNO});
  auto respondidas = [&] { return reg.doTipo("permissaoRespondida"); };

  // Two requests of one site before the player answers: one question, one answer for both.
  EXPECT_EQ(s.permissao(L"https://jogo.example/a", varios), adiada);
  EXPECT_EQ(s.permissao(L"https://jogo.example/b", varios), adiada);
  ASSERT_TRUE(bombearAte([&] { return respondidas().size() == 2; }));
  for (const auto& p : respondidas()) {
    EXPECT_EQ(p["estado"], permitir);
    EXPECT_FALSE(p["noPerfil"]);
  }
  EXPECT_EQ(s.permissao(L"https://jogo.example/c", varios), permitir) << "asked once for the site";

  // Another site is asked again, and the player's no holds for it.
  EXPECT_EQ(s.permissao(L"https://outro.example/", varios), adiada);
  ASSERT_TRUE(bombearAte([&] { return respondidas().size() == 3; }));
  EXPECT_EQ(respondidas().back()["estado"], negar);
  EXPECT_EQ(s.permissao(L"https://outro.example/x", varios), negar);
  EXPECT_EQ(s.permissao(L"https://jogo.example/d", varios), permitir);

  const auto textos = r.textos();
  ASSERT_EQ(textos.size(), 2u);
  for (const auto& t : textos) {
    EXPECT_NE(t.find("Permitir downloads múltiplos?"), std::string::npos) << t;
    EXPECT_NE(t.find("Permitir|"), std::string::npos) << t;
    EXPECT_NE(t.find("Negar|"), std::string::npos) << t;
  }
  EXPECT_NE(textos[0].find("https://jogo.example"), std::string::npos) << textos[0];
  EXPECT_NE(textos[1].find("https://outro.example"), std::string::npos) << textos[1];
}

// The game window asks for the camera, the microphone, the location and notifications itself, in
// Portuguese: the answer holds for the site until the window closes, is never kept in the profile, and
// what earlier runs left in the profile (the runtime's own prompt kept it) no longer answers for the
// player. A page without a site is refused unasked.
TEST_F(JanelaWebView2, PermissoesDoJogoPerguntamEmPortugues) {
  pastaTemporaria perfil;
  const auto pasta = perfil.caminho() / "jogo";
  std::filesystem::create_directories(pasta);
  {
    // An earlier run: the microphone blocked at the runtime's prompt; the clipboard is not ours to ask.
    std::ofstream f(pasta / "substituto-permissoes.json");
    f << json::array({{{"origem", "https://jogo.example"}, {"permissao", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
                       {"estado", negar}},
                      {{"origem", "https://jogo.example"}, {"permissao", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
                       {"estado", permitir}}})
             .dump();
  }
  struct caso {
    int tipo;
    int resposta;  // the player's button
    const char* pergunta;
  };
  const caso casos[] = {
      {COREWEBVIEW2_PERMISSION_KIND_CAMERA, IDYES, "O site https://jogo.example quer usar sua câmera."},
      {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, IDNO, "O site https://jogo.example quer usar seu microfone."},
      {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, IDYES, "O site https://jogo.example quer saber sua localização."},
      {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, IDNO, "O site https://jogo.example quer mostrar notificações."},
  };
  {
    registro reg;
    auto w = janela::criar(ajustes(pasta, false));
    ASSERT_TRUE(w) << w.error();
    substituto s;
    ASSERT_TRUE(s.permissao && s.permissaoSalva);
    EXPECT_EQ(s.permissaoSalva(L"https://jogo.example", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE), -1)
        << "an earlier run's answer still in the profile";
    EXPECT_EQ(s.permissaoSalva(L"https://jogo.example", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ), permitir);

    std::vector<int> botoes;
    for (const auto& c : casos) botoes.push_back(c.resposta);
    respondedor r(GetCurrentThreadId(), botoes);
    std::size_t n = 0;
    for (const auto& c : casos) {
      SCOPED_TRACE(c.pergunta);
      const int esperado = c.resposta == IDYES ? permitir : negar;
      EXPECT_EQ(s.permissao(L"https://jogo.example/jogar/", c.tipo), adiada);
      ASSERT_TRUE(bombearAte([&] { return reg.doTipo("permissaoRespondida").size() == n + 1; }));
      ++n;
      const auto p = reg.doTipo("permissaoRespondida").back();
      EXPECT_EQ(p["estado"], esperado);
      EXPECT_FALSE(p["noPerfil"]);
      EXPECT_EQ(s.permissao(L"https://jogo.example/outra", c.tipo), esperado) << "asked once for the site";
      EXPECT_EQ(s.permissaoSalva(L"https://jogo.example", c.tipo), -1) << "kept in the profile";
      const auto textos = r.textos();
      ASSERT_EQ(textos.size(), n);
      EXPECT_NE(textos.back().find(c.pergunta), std::string::npos) << textos.back();
      EXPECT_NE(textos.back().find("Permitir|"), std::string::npos) << textos.back();
      EXPECT_NE(textos.back().find("Negar|"), std::string::npos) << textos.back();
    }
    EXPECT_EQ(s.permissao(L"data:text/html,x", COREWEBVIEW2_PERMISSION_KIND_CAMERA), negar);
    EXPECT_EQ(r.textos().size(), n) << "asked about a page without a site";
    EXPECT_TRUE(reg.doTipo("promptDoRuntime").empty()) << "the runtime's own prompt showed";
  }
  // A new window asks again.
  registro reg;
  auto w = janela::criar(ajustes(pasta, false));
  ASSERT_TRUE(w) << w.error();
  substituto s;
  EXPECT_EQ(s.permissao(L"https://jogo.example/jogar/", COREWEBVIEW2_PERMISSION_KIND_CAMERA), adiada);
}

// A page whose render process died is loaded again in the new one the runtime makes; the window stays.
TEST_F(JanelaWebView2, ProcessoDaPaginaQueMorreERecarregado) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "jogo", false));
  ASSERT_TRUE(w) << w.error();
  substituto s;
  navegarAteCommit(**w, reg, "https://exemplo.invalid/jogar/");
  s.falharProcesso(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  ASSERT_EQ(reg.doTipo("recarregar").size(), 1u);
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("commit").size() == 2; }));
  EXPECT_EQ(reg.ultimo("commit")["url"], "https://exemplo.invalid/jogar/");
  // One that dies again at once is not reloaded in a loop.
  s.falharProcesso(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(reg.doTipo("recarregar").size(), 1u);
}

// A page that keeps being reported unresponsive gets the player's question after a second report, not
// at the first: "Aguardar" starts a new count, "Recarregar" loads the page again.
TEST_F(JanelaWebView2, PaginaQueNaoRespondePergunta) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "jogo", false));
  ASSERT_TRUE(w) << w.error();
  substituto s;
  navegarAteCommit(**w, reg, "https://exemplo.invalid/jogar/");
  respondedor r(GetCurrentThreadId(), {IDYES, IDNO});
  constexpr int parada = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  // Runs what the window queued up to now (a question among it, answered by `r`).
  auto esvaziarFila = [&] {
    bool feito = false;
    (*w)->despachar([&] { feito = true; });
    ASSERT_TRUE(bombearAte([&] { return feito; }));
  };

  s.falharProcesso(parada);
  esvaziarFila();
  EXPECT_TRUE(r.textos().empty()) << "asked at the first report";

  s.falharProcesso(parada);
  esvaziarFila();
  ASSERT_EQ(r.textos().size(), 1u);
  EXPECT_TRUE(reg.doTipo("recarregar").empty()) << "the player chose to wait";

  s.falharProcesso(parada);
  esvaziarFila();
  EXPECT_EQ(r.textos().size(), 1u) << "waiting starts a new count";
  s.falharProcesso(parada);
  esvaziarFila();
  ASSERT_EQ(r.textos().size(), 2u);
  ASSERT_EQ(reg.doTipo("recarregar").size(), 1u);
  ASSERT_TRUE(bombearAte([&] { return reg.doTipo("commit").size() == 2; }));

  for (const auto& t : r.textos()) {
    EXPECT_NE(t.find("A página não responde. Aguardar ou recarregar?"), std::string::npos) << t;
    EXPECT_NE(t.find("Aguardar|"), std::string::npos) << t;
    EXPECT_NE(t.find("Recarregar|"), std::string::npos) << t;
  }
}

// Fills a stretch of this thread's stack below the caller's frame with a mark, runs `f` deeper still,
// and says whether the mark survived: what `f` runs must not write into frames that have returned.
[[gnu::noinline]] bool pilhaIntacta(const std::function<void()>& f) {
  volatile unsigned char marca[32768];
  for (auto& b : marca) b = 0xA5;
  f();
  for (const auto& b : marca)
    if (b != 0xA5) return false;
  return true;
}

// The runtime's answer to the bridge's script may come after `vincular` returned (the window was closed
// during the wait): it must not write into that call's gone stack frame.
TEST_F(JanelaWebView2, ScriptConcluidoDepoisDoFechamentoNaoEscreveNaPilha) {
  pastaTemporaria perfil;
  registro reg;
  auto w = janela::criar(ajustes(perfil.caminho() / "webview", true));
  ASSERT_TRUE(w) << w.error();
  PostMessageW(janelaDoTeste(), WM_CLOSE, 0, 0);  // handled before the runtime's answer
  ASSERT_TRUE((*w)->vincular("um", [](std::string_view) { return resposta::nada(); }));
  ASSERT_TRUE(reg.doTipo("scriptPronto").empty()) << "the wait ended with the close, before the answer";
  EXPECT_TRUE(pilhaIntacta([&] { bombearAte([&] { return !reg.doTipo("scriptPronto").empty(); }); }));
}

// A window larger than the work area (a laptop's scaled screen, the taskbar) is moved inside it; the
// resizable one is also cut to it, the fixed one keeps its client size. Created with its final frame.
TEST_F(JanelaWebView2, JanelaMaiorQueAAreaUtilFicaDentroDela) {
  RECT tela{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT antes{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &antes, 0));
  // A taskbar of 48 pixels at the foot of the screen.
  RECT area = tela;
  area.bottom -= 48;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0));
  struct restaurar {
    RECT r;
    ~restaurar() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &r, 0); }
  } volta{antes};
  pastaTemporaria perfil;
  const struct {
    const char* nome;
    bool redimensionavel;
    int largura, altura;
  } casos[] = {
      {"redimensionável, mais alta que a área", true, 800, static_cast<int>(tela.bottom) - 20},
      {"redimensionável, maior que a tela", true, static_cast<int>(tela.right) + 100, static_cast<int>(tela.bottom) + 100},
      {"fixa, mais baixa que a área, centrada além dela", false, 800, static_cast<int>(tela.bottom) - 120},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    registro reg;
    auto a = ajustes(perfil.caminho() / c.nome, false);
    a.largura = c.largura;
    a.altura = c.altura;
    a.redimensionavel = c.redimensionavel;
    auto w = janela::criar(a);
    ASSERT_TRUE(w) << w.error();
    const auto criada = reg.ultimo("controlador");
    EXPECT_EQ(criada["redimensionavel"], c.redimensionavel) << "the final frame from the start";
    EXPECT_EQ(criada["maximizavel"], c.redimensionavel);
    (*w)->tamanho(c.largura, c.altura, c.redimensionavel ? brasaforte::restricao::nenhuma : brasaforte::restricao::fixa);
    const HWND h = janelaDoTeste();
    const RECT r = retanguloDe(h);
    EXPECT_GE(r.top, area.top) << "the title bar is on the screen";
    EXPECT_GE(r.left, area.left);
    RECT c2;
    GetClientRect(h, &c2);
    if (c.redimensionavel) {
      EXPECT_LE(r.bottom, area.bottom);
      EXPECT_LE(r.right, area.right);
    } else {
      EXPECT_EQ(c2.bottom - c2.top, c.altura) << "a fixed size stays exact";
      EXPECT_LE(r.bottom, area.bottom) << "it fits: moved up into the work area";
    }
  }
}


// The stand-in counts what the host holds: the environment, the controller, its web view and the
// settings while the window lives, none of them once it is gone (the fixture checks that end).
TEST_F(JanelaWebView2, OHostSoltaOQueORuntimeLheDeu) {
  pastaTemporaria perfil;
  registro reg;
  const auto antes = contas();
  {
    auto w = janela::criar(ajustes(perfil.caminho() / "webview", true));
    ASSERT_TRUE(w) << w.error();
    navegarAteCommit(**w, reg, "http://127.0.0.1:41234/");
    EXPECT_GE(contas().first, antes.first + 3) << "environment, controller, web view";
  }
  EXPECT_EQ(contas().first, antes.first);
  EXPECT_EQ(reg.doTipo("fecharControlador").size(), 1u);
}

}  // namespace
