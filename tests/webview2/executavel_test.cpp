// The real Brasaforte.exe under Wine with the stand-in runtime: each window's settings and user data
// folder, its first page, the bridge as the launcher page uses it, emit, the proxies given to the
// browser, the exit status when the web view fails, a close from another thread, and placement on a
// small screen.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "porta_fechada.hpp"

namespace {

using namespace teste;
using json = nlohmann::json;

std::filesystem::path exe() { return caminhoWine(BRASAFORTE_EXE); }

// The settings every window gets: title, centred on the primary screen, icon 1, shown at once with its
// final frame, the process per-monitor aware of scaling, the window's thread a single-threaded
// apartment, developer tools and the default context menus off, the page's dark background, the web
// view filling the client area; the launcher's takes no drops.
void conferirJanela(const registro& reg, int largura, int altura, bool redimensionavel, bool confinada) {
  const auto c = reg.ultimo("controlador");
  ASSERT_FALSE(c.is_null());
  EXPECT_EQ(c["titulo"], "Brasaforte");
  EXPECT_TRUE(c["icone1"]);
  EXPECT_TRUE(c["visivel"]);
  EXPECT_TRUE(c["sta"]);
  EXPECT_EQ(c["escala"], 2) << "per-monitor aware of screen scaling";
  EXPECT_EQ(c["redimensionavel"], redimensionavel) << "created with its final frame";
  EXPECT_EQ(c["maximizavel"], redimensionavel);
  EXPECT_EQ(reg.ultimo("corFundo")["cor"], 0x0c0a09);
  EXPECT_EQ(c["janela"]["x"], (c["tela"]["largura"].get<int>() - largura) / 2);
  EXPECT_EQ(c["janela"]["y"], (c["tela"]["altura"].get<int>() - altura) / 2);
  std::map<std::string, bool> ajustes;
  for (const auto& a : reg.doTipo("ajuste")) ajustes[a["nome"]] = a["valor"];
  std::map<std::string, bool> esperados{{"AreDefaultContextMenusEnabled", false}, {"AreDevToolsEnabled", false}};
  if (confinada) esperados["AllowExternalDrop"] = false;  // nothing dropped on the launcher's page
  EXPECT_EQ(ajustes, esperados);

  const auto n = reg.ultimo("navegar");
  ASSERT_FALSE(n.is_null());
  EXPECT_EQ(n["cliente"]["largura"], largura);
  EXPECT_EQ(n["cliente"]["altura"], altura);
  EXPECT_EQ(n["redimensionavel"], redimensionavel);
  EXPECT_EQ(n["maximizavel"], redimensionavel);
  // The size call kept the top-left corner where centring put it.
  EXPECT_EQ(n["janela"]["x"], c["janela"]["x"]);
  EXPECT_EQ(n["janela"]["y"], c["janela"]["y"]);
  const auto l = reg.ultimo("limites");
  ASSERT_FALSE(l.is_null());
  EXPECT_EQ(l["largura"], largura);
  EXPECT_EQ(l["altura"], altura);
  EXPECT_EQ(c["thread"], n["thread"]);
}

std::string pastaUsuario(const pastaTemporaria& dados, const char* perfil) {
  return utf8((dados.caminho() / "Brasaforte" / perfil).wstring());
}

// The launcher: its own folder, the page server's page, the five functions defined before the page
// loads, the page's calls answered by the bridge's rules, an update event, and the environment's proxies
// (loopback direct) handed to the browser.
TEST(ExecutavelWebView2, LauncherServeAPaginaEAPonte) {
  pastaTemporaria dados;
  portaFechada proxy;
  registro reg("pagina");
  const std::wstring enderecoProxy = L"127.0.0.1:" + std::to_wstring(proxy.porta());
  const auto s = rodar(exe(), L"",
                       {L"LOCALAPPDATA=" + dados.caminho().wstring(), L"HTTPS_PROXY=" + enderecoProxy,
                        L"HTTP_PROXY=", L"NO_PROXY=intranet.example"});
  ASSERT_TRUE(s.terminou);
  EXPECT_EQ(s.status, 0u);

  const auto amb = reg.ultimo("ambiente");
  ASSERT_FALSE(amb.is_null());
  EXPECT_EQ(amb["pastaUsuario"], pastaUsuario(dados, "webview"));
  EXPECT_EQ(amb["runtime"], 0);
  // The environment's proxy as the HTTP client reads it (an http proxy, written out with its scheme).
  EXPECT_EQ(amb["argumentos"], "--proxy-server=\"https=http://" + utf8(enderecoProxy) +
                                   "\" --proxy-bypass-list=\"intranet.example;*.intranet.example;localhost;"
                                   "*.localhost;127.0.0.0/8;[::1]\"");
  EXPECT_EQ(amb["alvo"], BRASAFORTE_WEBVIEW2_ALVO_TEXTO);
  conferirJanela(reg, 1000, 640, false, true);

  // Bindings first: at the navigation the one document-created script defines the five functions,
  // for the page server's origin only.
  const auto n = reg.ultimo("navegar");
  const std::string url = n["url"];
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:") && url.ends_with("/index.html")) << url;
  const std::string origem = url.substr(0, url.size() - std::string("/index.html").size());
  ASSERT_EQ(n["scripts"].size(), 1u);
  const std::string script = n["scripts"][0];
  EXPECT_NE(script.find(R"(["arInit","arNoticias","arAbrir","arJogar","arAtualizar"])"), std::string::npos);
  EXPECT_NE(script.find("location.port !== \"" + origem.substr(origem.rfind(':') + 1) + "\""), std::string::npos);
  // The page server redirects to its root, which serves the launcher page.
  const auto doc = reg.ultimo("documento");
  ASSERT_EQ(doc["saltos"].size(), 2u) << doc.dump();
  EXPECT_EQ(doc["saltos"][0]["status"], 301);
  EXPECT_EQ(doc["url"], origem + "/");
  EXPECT_EQ(doc["status"], 200);
  EXPECT_TRUE(doc["temJogar"]);
  // The page could neither leave its origin, nor open a window, nor use the camera.
  EXPECT_FALSE(reg.ultimo("janelaNova")["popup"]);
  EXPECT_EQ(reg.ultimo("permissao")["estado"], 2) << "COREWEBVIEW2_PERMISSION_STATE_DENY";
  for (const auto& v : reg.doTipo("navegacao"))
    EXPECT_EQ(v["cancelada"], v["de"] == "pagina") << v.dump();
  // Closing the window ended the launcher although a connection to its page server was still open.
  EXPECT_TRUE(reg.ultimo("conexaoOciosa")["aberta"]);

  std::map<int, json> respostas;
  DWORD threadJanela = reg.ultimo("controlador")["thread"];
  for (const auto& r : reg.doTipo("resposta")) {
    auto m = json::parse(r["texto"].get<std::string>());
    respostas[m["id"]] = m;
    EXPECT_EQ(r["thread"], threadJanela);
  }
  // 101 (a frame of another origin) and 102 (another port) are not answered.
  ASSERT_EQ(respostas.size(), 6u);
  ASSERT_TRUE(respostas[1]["ok"]);
  const auto init = json::parse(respostas[1]["valor"].get<std::string>());
  EXPECT_EQ(init["versao"], BRASAFORTE_VERSAO_TEXTO);
  EXPECT_EQ(init["site"], "https://" BRASAFORTE_DOMINIO_TEXTO "/");
  EXPECT_EQ(init["wiki"], "https://" BRASAFORTE_DOMINIO_TEXTO "/wiki/");
  EXPECT_TRUE(init["discord"].get<std::string>().starts_with("https://"));
  EXPECT_EQ(respostas[1]["valor"].get<std::string>().find("{\"discord\":"), 0u) << "keys in sorted order";
  EXPECT_EQ(respostas[2]["valor"], "null") << "news unreachable: null";
  EXPECT_EQ(respostas[3]["valor"], "null") << "arAbrir always answers null";
  ASSERT_TRUE(respostas[4]["ok"]);
  EXPECT_FALSE(json::parse(respostas[4]["valor"].get<std::string>()).get<std::string>().empty())
      << "arJogar with the site unreachable: a message";
  EXPECT_FALSE(respostas[5]["ok"]);
  EXPECT_EQ(respostas[5]["erro"], "esperado(s) 1 argumento(s), recebido(s) 0");
  EXPECT_EQ(respostas[6]["valor"], "null");

  bool evento = false;
  for (const auto& a : reg.doTipo("avaliar")) {
    const std::string t = a["texto"];
    if (t.starts_with("window.onAtualizacao && window.onAtualizacao(\"")) evento = true;
    EXPECT_EQ(a["thread"], threadJanela);
  }
  EXPECT_TRUE(evento);
}

// The game window: its own folder, resizable at 1280 × 780, the play page, and no bridge at all.
TEST(ExecutavelWebView2, JogoAbreAPaginaDoJogoSemPonte) {
  pastaTemporaria dados;
  registro reg("fechar");
  const auto s = rodar(exe(), L"--jogar", {L"LOCALAPPDATA=" + dados.caminho().wstring()});
  ASSERT_TRUE(s.terminou);
  EXPECT_EQ(s.status, 0u);
  EXPECT_EQ(reg.ultimo("ambiente")["pastaUsuario"], pastaUsuario(dados, "webview-jogo"));
  EXPECT_EQ(reg.ultimo("ambiente")["argumentos"], nullptr) << "no proxy in the environment: no arguments";
  conferirJanela(reg, 1280, 780, true, false);
  const auto n = reg.ultimo("navegar");
  EXPECT_EQ(n["url"], "https://" BRASAFORTE_DOMINIO_TEXTO "/jogar/");
  EXPECT_TRUE(n["scripts"].empty());
  // No bridge and no confinement: the play page browses as a browser does, with a browser's guards.
  std::set<std::string> eventos;
  for (const auto& a : reg.doTipo("assinar")) eventos.insert(a["evento"].get<std::string>());
  EXPECT_EQ(eventos, (std::set<std::string>{"AcceleratorKeyPressed", "ContainsFullScreenElementChanged",
                                            "NewWindowRequested", "PermissionRequested", "ProcessFailed"}));
}

// A browser process that dies ends the launcher with status 1, with no message box in the way.
TEST(ExecutavelWebView2, FalhaDoNavegadorEncerraComStatus1) {
  for (const wchar_t* modo : {L"", L"--jogar"}) {
    SCOPED_TRACE(utf8(modo));
    pastaTemporaria dados;
    registro reg("falha-processo");
    const auto s = rodar(exe(), modo, {L"LOCALAPPDATA=" + dados.caminho().wstring()});
    ASSERT_TRUE(s.terminou);
    EXPECT_EQ(s.status, 1u);
    EXPECT_EQ(reg.doTipo("falha").size(), 1u);
  }
}


// The web view fails after its window was created: the process ends with status 1 and no message (a
// message box would hold it until the hang guard ends it), the launcher after its update job found
// nothing to install (its requests go to a loopback port that refuses them). A failure that passes is
// tried again; a browser of other options on the folder (ERROR_INVALID_STATE) does not pass.
TEST(ExecutavelWebView2, FalhaDoInicioEncerraComStatus1SemMensagem) {
  const struct {
    const char* roteiro;
    const wchar_t* modo;
    DWORD status;
    std::size_t ambientes;  // environments asked for
  } casos[] = {
      {"falha-ambiente", L"", 1, 1},
      {"falha-controlador", L"--jogar", 1, 1},
      {"falha-navegador-inicio", L"", 1, 1},
      {"falha-ambiente-adiada-uma,fechar", L"--jogar", 0, 2},
      {"falha-ambiente-adiada-uma,fechar", L"", 0, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.roteiro) + " " + utf8(c.modo));
    pastaTemporaria dados;
    portaFechada proxy;
    registro reg(c.roteiro);
    const auto s = rodar(exe(), c.modo,
                         {L"LOCALAPPDATA=" + dados.caminho().wstring(),
                          L"HTTPS_PROXY=127.0.0.1:" + std::to_wstring(proxy.porta()), L"HTTP_PROXY=", L"NO_PROXY="});
    ASSERT_TRUE(s.terminou) << "held by a message box";
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(reg.doTipo("ambiente").size(), c.ambientes);
  }
}

// End task closes the window by a message sent from another thread: the launcher ends at once.
TEST(ExecutavelWebView2, FecharDeOutraThreadEncerraOProcesso) {
  for (const wchar_t* modo : {L"--jogar", L""}) {
    SCOPED_TRACE(utf8(modo));
    pastaTemporaria dados;
    registro reg("fechar-outra-thread");
    const auto s = rodar(exe(), modo, {L"LOCALAPPDATA=" + dados.caminho().wstring()});
    ASSERT_TRUE(s.terminou) << "a hidden process kept running";
    EXPECT_EQ(s.status, 0u);
    EXPECT_EQ(reg.doTipo("fechandoDeOutraThread").size(), 1u);
  }
}

// On a small screen (a 1920 × 1080 laptop at 150 % shows 1280 × 720 to a program that declares no
// scaling) with a taskbar: each window lies inside the work area, the game's cut to it, the launcher's
// at its fixed size. Run by the host_webview2_tela_pequena test, on a 1280 × 720 screen.
TEST(ExecutavelWebView2, TelaPequenaJanelasDentroDaAreaUtil) {
  if (GetSystemMetrics(SM_CXSCREEN) > 1280 || GetSystemMetrics(SM_CYSCREEN) > 720)
    GTEST_SKIP() << "needs a screen of at most 1280 × 720 (host_webview2_tela_pequena)";
  const struct {
    const wchar_t* modo;
    bool fixa;
  } casos[] = {{L"--jogar", false}, {L"", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(utf8(c.modo));
    pastaTemporaria dados;
    registro reg("area-util,fechar");
    const auto s = rodar(exe(), c.modo, {L"LOCALAPPDATA=" + dados.caminho().wstring()});
    ASSERT_TRUE(s.terminou);
    EXPECT_EQ(s.status, 0u);
    const auto n = reg.ultimo("navegar");
    ASSERT_FALSE(n.is_null());
    const auto& j = n["janela"];
    const auto& a = n["areaUtil"];
    EXPECT_LT(a["altura"].get<int>(), n["tela"]["altura"].get<int>()) << "the taskbar takes part of the screen";
    EXPECT_GE(j["x"].get<int>(), a["x"].get<int>());
    EXPECT_GE(j["y"].get<int>(), a["y"].get<int>()) << "the title bar is on the screen";
    EXPECT_LE(j["x"].get<int>() + j["largura"].get<int>(), a["x"].get<int>() + a["largura"].get<int>());
    EXPECT_LE(j["y"].get<int>() + j["altura"].get<int>(), a["y"].get<int>() + a["altura"].get<int>());
    if (c.fixa) {
      EXPECT_EQ(n["cliente"]["largura"], 1000);
      EXPECT_EQ(n["cliente"]["altura"], 640);
    }
  }
}


// The game window minimised by the player: the page is not rendered until it is restored.
TEST(ExecutavelWebView2, JogoMinimizadoNaoRenderiza) {
  pastaTemporaria dados;
  registro reg("minimizar");
  const auto s = rodar(exe(), L"--jogar", {L"LOCALAPPDATA=" + dados.caminho().wstring()});
  ASSERT_TRUE(s.terminou);
  EXPECT_EQ(s.status, 0u);
  std::vector<bool> vistas;
  for (const auto& v : reg.doTipo("visivel")) {
    vistas.push_back(v["valor"]);
    EXPECT_EQ(v["valor"].get<bool>(), !v["minimizada"].get<bool>()) << v.dump();
  }
  ASSERT_FALSE(vistas.empty());
  EXPECT_NE(std::find(vistas.begin(), vistas.end(), false), vistas.end()) << "minimised: not visible";
  EXPECT_TRUE(vistas.back()) << "restored: visible again";
}

}  // namespace
