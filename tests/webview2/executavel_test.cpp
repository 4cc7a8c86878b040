// The real Brasaforte.exe under Wine with the stand-in runtime: each window's settings and user data
// folder, its first page, the bridge as the launcher page uses it, emit, the proxies given to the
// browser, and the exit status when the browser process fails.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apoio.hpp"

namespace {

using namespace teste;
using json = nlohmann::json;

std::filesystem::path exe() { return caminhoWine(BRASAFORTE_EXE); }

// A loopback port where nothing listens, held for as long as this lives: a proxy there refuses every
// connection at once, so the launcher's requests fail without leaving the machine.
class portaFechada {
 public:
  portaFechada() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
  }
  ~portaFechada() {
    closesocket(s_);
    WSACleanup();
  }
  portaFechada(const portaFechada&) = delete;
  portaFechada& operator=(const portaFechada&) = delete;
  int porta() const { return porta_; }

 private:
  SOCKET s_;
  int porta_ = 0;
};

// The settings every window gets: title, centred on the primary screen, icon 1, shown at once, the
// window's thread a single-threaded apartment, developer tools and the default context menus off, the
// web view filling the client area; the launcher's takes no drops.
void conferirJanela(const registro& reg, int largura, int altura, bool redimensionavel, bool confinada) {
  const auto c = reg.ultimo("controlador");
  ASSERT_FALSE(c.is_null());
  EXPECT_EQ(c["titulo"], "Brasaforte");
  EXPECT_TRUE(c["icone1"]);
  EXPECT_TRUE(c["visivel"]);
  EXPECT_TRUE(c["sta"]);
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
  // The page could neither leave its origin nor open a window.
  EXPECT_FALSE(reg.ultimo("janelaNova")["popup"]);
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
  // Only the process watch: no bridge, and the play page browses as a browser does (pop-ups included).
  for (const auto& a : reg.doTipo("assinar")) EXPECT_EQ(a["evento"], "ProcessFailed");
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

}  // namespace
