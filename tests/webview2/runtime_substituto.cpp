// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the tests under Wine, where the
// real runtime cannot run. It exports the runtime's environment entry point and implements the COM
// interfaces the window host uses (environment, controller, web view, settings, the event arguments);
// every other method answers E_NOTIMPL. It records what the host asks for, one JSON object a line, in
// the file named by BRASAFORTE_SUBSTITUTO_REGISTRO, and plays the page's side of the bridge.
//
// BRASAFORTE_SUBSTITUTO_ROTEIRO chooses what it does of its own accord:
//   (empty)              nothing: a test in the same process drives it through the substituto* exports
//   pagina               after a navigation to loopback: loads the document (following redirects),
//                        makes the launcher page's calls, and closes the window once every answer and
//                        an onAtualizacao event have arrived
//   pagina-atualizacao   the same, but only a final onAtualizacao ("ok" or "erro") closes the window: an
//                        update that downloads and restarts ends the launcher's loop by itself
//   fechar               closes the window after the first navigation
//   falha-processo       reports a browser process failure after the first navigation
//   falha-ambiente       the entry point fails at once
//   falha-controlador    the controller's creation completes with an error
//
// Everything runs on the thread that called the entry point (the window's thread), as with the real
// runtime; completions are delivered later through that thread's message loop.
#define CINTERFACE
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <winhttp.h>

#include <WebView2.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring largo(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring ambiente(const wchar_t* nome) {
  wchar_t t[4096];
  const DWORD n = GetEnvironmentVariableW(nome, t, 4096);
  return n > 0 && n < 4096 ? std::wstring(t, n) : std::wstring();
}

std::string roteiro() { return utf8(ambiente(L"BRASAFORTE_SUBSTITUTO_ROTEIRO")); }

LPWSTR copia(std::wstring_view w) {
  auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  w.copy(p, w.size());
  p[w.size()] = L'\0';
  return p;
}

// ---- The record --------------------------------------------------------------------------------

void (*observador)(void*, const char*) = nullptr;
void* contextoObservador = nullptr;
void aoRegistrar(const json& r);

void registrar(json r) {
  r["thread"] = GetCurrentThreadId();
  r["ms"] = GetTickCount64();
  const std::string linha = r.dump();
  const auto caminho = ambiente(L"BRASAFORTE_SUBSTITUTO_REGISTRO");
  if (!caminho.empty()) {
    if (FILE* f = _wfopen(caminho.c_str(), L"ab")) {
      std::fputs((linha + "\n").c_str(), f);
      std::fclose(f);
    }
  }
  aoRegistrar(r);
  if (observador) observador(contextoObservador, linha.c_str());
}

// ---- Later, on the window's thread -------------------------------------------------------------

constexpr UINT mensagemAdiada = WM_APP + 7;
std::deque<std::function<void()>> adiadas;
HWND janelaPropria = nullptr;

LRESULT CALLBACK procedimentoProprio(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != mensagemAdiada) return DefWindowProcW(h, m, w, l);
  while (!adiadas.empty()) {
    auto f = std::move(adiadas.front());
    adiadas.pop_front();
    f();
  }
  return 0;
}

void adiar(std::function<void()> f) {
  if (!janelaPropria) {
    WNDCLASSW c{};
    c.lpfnWndProc = procedimentoProprio;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"SubstitutoWebView2";
    RegisterClassW(&c);
    janelaPropria = CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
  }
  adiadas.push_back(std::move(f));
  PostMessageW(janelaPropria, mensagemAdiada, 0, 0);
}

// ---- COM plumbing --------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE naoImplementado() { return E_NOTIMPL; }

// A vtable whose every slot answers E_NOTIMPL until set. Every method of these interfaces returns an
// HRESULT, and on x86-64 the callee leaves the arguments alone, so one stub serves any signature.
template <class V>
V vtabela() {
  V v;
  using f = void (*)();
  auto* slots = reinterpret_cast<f*>(&v);
  for (std::size_t i = 0; i < sizeof(V) / sizeof(f); ++i) slots[i] = reinterpret_cast<f>(&naoImplementado);
  return v;
}

// One object, one interface: `I` first, so that a pointer to it is a pointer to the object.
template <class I>
struct objeto {
  I base;
  LONG refs = 1;
  const IID* iid;
};

template <class I>
HRESULT STDMETHODCALLTYPE qi(I* self, REFIID riid, void** saida) {
  auto* o = reinterpret_cast<objeto<I>*>(self);
  if (IsEqualIID(riid, *o->iid) || IsEqualIID(riid, IID_IUnknown)) {
    *saida = self;
    InterlockedIncrement(&o->refs);
    return S_OK;
  }
  *saida = nullptr;
  return E_NOINTERFACE;
}
template <class I>
ULONG STDMETHODCALLTYPE addRef(I* self) {
  return static_cast<ULONG>(InterlockedIncrement(&reinterpret_cast<objeto<I>*>(self)->refs));
}

// Objects live for the process: the host's references are what the test is about, not their frees.
template <class I>
ULONG STDMETHODCALLTYPE release(I* self) {
  return static_cast<ULONG>(InterlockedDecrement(&reinterpret_cast<objeto<I>*>(self)->refs));
}

template <class I, class V>
I* novo(const V* vt, const IID& iid) {
  auto* o = new objeto<I>{};
  o->base.lpVtbl = const_cast<V*>(vt);
  o->iid = &iid;
  return &o->base;
}

#define BASICO(V, I) \
  v.QueryInterface = qi<I>; \
  v.AddRef = addRef<I>;     \
  v.Release = release<I>

// ---- State of the one web view ------------------------------------------------------------------

struct estado {
  HWND pai = nullptr;
  std::wstring fonte;                       // the current top-level document's URL
  std::map<std::wstring, std::wstring> scripts;  // document-created scripts by id
  int proximoScript = 0;
  ICoreWebView2WebMessageReceivedEventHandler* mensagens = nullptr;
  ICoreWebView2ProcessFailedEventHandler* falhas = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navegacoes = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* janelasNovas = nullptr;
  INT64 sinalMensagens = 0, sinalFalhas = 0, sinalNavegacoes = 0, sinalJanelasNovas = 0;
  bool navegou = false;
  // The page's play: what is still awaited before the window is closed.
  int respostasEsperadas = 0;
  bool eventoVisto = false;
  bool fechado = false;
} e;
INT64 sinais = 0;

json geometria(HWND h) {
  RECT j, c;
  GetWindowRect(h, &j);
  GetClientRect(h, &c);
  const LONG_PTR estilo = GetWindowLongPtrW(h, GWL_STYLE);
  return {{"janela", {{"x", j.left}, {"y", j.top}, {"largura", j.right - j.left}, {"altura", j.bottom - j.top}}},
          {"cliente", {{"largura", c.right - c.left}, {"altura", c.bottom - c.top}}},
          {"redimensionavel", (estilo & WS_THICKFRAME) != 0},
          {"maximizavel", (estilo & WS_MAXIMIZEBOX) != 0},
          {"visivel", IsWindowVisible(h) != 0}};
}

// ---- Event arguments -----------------------------------------------------------------------------

struct mensagemArgs {
  objeto<ICoreWebView2WebMessageReceivedEventArgs> o;
  std::wstring fonte, texto;
  bool comoTexto;
};

HRESULT STDMETHODCALLTYPE msgFonte(ICoreWebView2WebMessageReceivedEventArgs* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<mensagemArgs*>(s)->fonte);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE msgJson(ICoreWebView2WebMessageReceivedEventArgs* s, LPWSTR* v) {
  auto* m = reinterpret_cast<mensagemArgs*>(s);
  *v = copia(m->comoTexto ? largo(json(utf8(m->texto)).dump()) : m->texto);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE msgTexto(ICoreWebView2WebMessageReceivedEventArgs* s, LPWSTR* v) {
  auto* m = reinterpret_cast<mensagemArgs*>(s);
  *v = nullptr;
  if (!m->comoTexto) return E_INVALIDARG;  // as the runtime answers for a message that is not a string
  *v = copia(m->texto);
  return S_OK;
}
const ICoreWebView2WebMessageReceivedEventArgsVtbl vtMensagem = [] {
  auto v = vtabela<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  BASICO(v, ICoreWebView2WebMessageReceivedEventArgs);
  v.get_Source = msgFonte;
  v.get_WebMessageAsJson = msgJson;
  v.TryGetWebMessageAsString = msgTexto;
  return v;
}();

// The page posts a message (chrome.webview.postMessage) from the document at `fonte`.
void enviar(std::wstring fonte, std::wstring texto, bool comoTexto) {
  registrar({{"tipo", "mensagem"}, {"fonte", utf8(fonte)}, {"texto", utf8(texto)}});
  if (!e.mensagens) return;
  auto* a = new mensagemArgs{};
  a->o.base.lpVtbl = const_cast<ICoreWebView2WebMessageReceivedEventArgsVtbl*>(&vtMensagem);
  a->o.iid = &IID_ICoreWebView2WebMessageReceivedEventArgs;
  a->fonte = std::move(fonte);
  a->texto = std::move(texto);
  a->comoTexto = comoTexto;
  e.mensagens->lpVtbl->Invoke(e.mensagens, nullptr, &a->o.base);
}

struct falhaArgs {
  objeto<ICoreWebView2ProcessFailedEventArgs> o;
  COREWEBVIEW2_PROCESS_FAILED_KIND tipo;
};
HRESULT STDMETHODCALLTYPE falhaTipo(ICoreWebView2ProcessFailedEventArgs* s, COREWEBVIEW2_PROCESS_FAILED_KIND* v) {
  *v = reinterpret_cast<falhaArgs*>(s)->tipo;
  return S_OK;
}
const ICoreWebView2ProcessFailedEventArgsVtbl vtFalha = [] {
  auto v = vtabela<ICoreWebView2ProcessFailedEventArgsVtbl>();
  BASICO(v, ICoreWebView2ProcessFailedEventArgs);
  v.get_ProcessFailedKind = falhaTipo;
  return v;
}();

void falharProcesso(int tipo) {
  registrar({{"tipo", "falha"}, {"processo", tipo}});
  if (!e.falhas) return;
  auto* a = new falhaArgs{};
  a->o.base.lpVtbl = const_cast<ICoreWebView2ProcessFailedEventArgsVtbl*>(&vtFalha);
  a->o.iid = &IID_ICoreWebView2ProcessFailedEventArgs;
  a->tipo = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(tipo);
  e.falhas->lpVtbl->Invoke(e.falhas, nullptr, &a->o.base);
}

struct navegacaoArgs {
  objeto<ICoreWebView2NavigationStartingEventArgs> o;
  std::wstring uri;
  BOOL cancelada = FALSE;
};
HRESULT STDMETHODCALLTYPE navUri(ICoreWebView2NavigationStartingEventArgs* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<navegacaoArgs*>(s)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navPutCancel(ICoreWebView2NavigationStartingEventArgs* s, BOOL v) {
  reinterpret_cast<navegacaoArgs*>(s)->cancelada = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navGetCancel(ICoreWebView2NavigationStartingEventArgs* s, BOOL* v) {
  *v = reinterpret_cast<navegacaoArgs*>(s)->cancelada;
  return S_OK;
}
const ICoreWebView2NavigationStartingEventArgsVtbl vtNavegacao = [] {
  auto v = vtabela<ICoreWebView2NavigationStartingEventArgsVtbl>();
  BASICO(v, ICoreWebView2NavigationStartingEventArgs);
  v.get_Uri = navUri;
  v.put_Cancel = navPutCancel;
  v.get_Cancel = navGetCancel;
  return v;
}();

// A top-level navigation starts (the host's or the page's own): true when it goes ahead.
bool comecarNavegacao(const std::wstring& uri, const char* quem) {
  navegacaoArgs a{};
  a.o.base.lpVtbl = const_cast<ICoreWebView2NavigationStartingEventArgsVtbl*>(&vtNavegacao);
  a.o.iid = &IID_ICoreWebView2NavigationStartingEventArgs;
  a.uri = uri;
  if (e.navegacoes) e.navegacoes->lpVtbl->Invoke(e.navegacoes, nullptr, &a.o.base);
  registrar({{"tipo", "navegacao"}, {"de", quem}, {"url", utf8(uri)}, {"cancelada", a.cancelada != FALSE}});
  if (!a.cancelada) e.fonte = uri;
  return !a.cancelada;
}

struct janelaNovaArgs {
  objeto<ICoreWebView2NewWindowRequestedEventArgs> o;
  std::wstring uri;
  BOOL tratada = FALSE;
};
HRESULT STDMETHODCALLTYPE jnUri(ICoreWebView2NewWindowRequestedEventArgs* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<janelaNovaArgs*>(s)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE jnPutHandled(ICoreWebView2NewWindowRequestedEventArgs* s, BOOL v) {
  reinterpret_cast<janelaNovaArgs*>(s)->tratada = v;
  return S_OK;
}
const ICoreWebView2NewWindowRequestedEventArgsVtbl vtJanelaNova = [] {
  auto v = vtabela<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  BASICO(v, ICoreWebView2NewWindowRequestedEventArgs);
  v.get_Uri = jnUri;
  v.put_Handled = jnPutHandled;
  return v;
}();

// The page asks for a new window; unhandled, the runtime would open its own pop-up.
bool pedirJanelaNova(const std::wstring& uri) {
  janelaNovaArgs a{};
  a.o.base.lpVtbl = const_cast<ICoreWebView2NewWindowRequestedEventArgsVtbl*>(&vtJanelaNova);
  a.o.iid = &IID_ICoreWebView2NewWindowRequestedEventArgs;
  a.uri = uri;
  if (e.janelasNovas) e.janelasNovas->lpVtbl->Invoke(e.janelasNovas, nullptr, &a.o.base);
  registrar({{"tipo", "janelaNova"}, {"url", utf8(uri)}, {"popup", a.tratada == FALSE}});
  return a.tratada == FALSE;
}

// ---- Settings ------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE putDevTools(ICoreWebView2Settings*, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AreDevToolsEnabled"}, {"valor", v != FALSE}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putMenus(ICoreWebView2Settings*, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AreDefaultContextMenusEnabled"}, {"valor", v != FALSE}});
  return S_OK;
}
const ICoreWebView2SettingsVtbl vtAjustes = [] {
  auto v = vtabela<ICoreWebView2SettingsVtbl>();
  BASICO(v, ICoreWebView2Settings);
  v.put_AreDevToolsEnabled = putDevTools;
  v.put_AreDefaultContextMenusEnabled = putMenus;
  return v;
}();

// ---- The page's side, as the launcher page plays it ----------------------------------------------

// One GET over loopback: the status, the Location header, and the body.
struct respostaHttp {
  DWORD status = 0;
  std::wstring destino;
  std::string corpo;
};

respostaHttp obter(const std::wstring& url) {
  respostaHttp r;
  URL_COMPONENTS partes{};
  partes.dwStructSize = sizeof partes;
  wchar_t host[256], caminho[2048];
  partes.lpszHostName = host;
  partes.dwHostNameLength = 256;
  partes.lpszUrlPath = caminho;
  partes.dwUrlPathLength = 2048;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &partes)) return r;
  HINTERNET s = WinHttpOpen(L"substituto", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET c = s ? WinHttpConnect(s, host, partes.nPort, 0) : nullptr;
  HINTERNET q = c ? WinHttpOpenRequest(c, L"GET", caminho, nullptr, nullptr, nullptr, 0) : nullptr;
  DWORD semRedirecionar = WINHTTP_DISABLE_REDIRECTS;
  if (q) WinHttpSetOption(q, WINHTTP_OPTION_DISABLE_FEATURE, &semRedirecionar, sizeof semRedirecionar);
  if (q && WinHttpSendRequest(q, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(q, nullptr)) {
    DWORD n = sizeof r.status;
    WinHttpQueryHeaders(q, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &r.status, &n, nullptr);
    wchar_t local[2048];
    n = sizeof local;
    if (WinHttpQueryHeaders(q, WINHTTP_QUERY_LOCATION, nullptr, local, &n, nullptr)) r.destino = local;
    char bloco[8192];
    DWORD lidos = 0;
    while (WinHttpReadData(q, bloco, sizeof bloco, &lidos) && lidos > 0) r.corpo.append(bloco, lidos);
  }
  if (q) WinHttpCloseHandle(q);
  if (c) WinHttpCloseHandle(c);
  if (s) WinHttpCloseHandle(s);
  return r;
}

// A Location against the URL it came from: absolute, from the root, or relative to the folder.
std::wstring resolver(const std::wstring& base, const std::wstring& destino) {
  if (destino.starts_with(L"http://") || destino.starts_with(L"https://")) return destino;
  const auto raiz = base.find(L'/', base.find(L"://") + 3);
  if (destino.starts_with(L"/")) return base.substr(0, raiz) + destino;
  std::wstring pasta = base.substr(0, base.rfind(L'/') + 1), resto = destino;
  if (resto.starts_with(L"./")) resto.erase(0, 2);
  return pasta + resto;
}

// Loads a document as the browser would, following redirects: each hop, the final URL and status.
json carregar(std::wstring url) {
  json r = {{"tipo", "documento"}, {"pedido", utf8(url)}, {"saltos", json::array()}};
  for (int salto = 0; salto < 10; ++salto) {
    const auto h = obter(url);
    r["saltos"].push_back({{"url", utf8(url)}, {"status", h.status}});
    r["url"] = utf8(url);
    r["status"] = h.status;
    if (h.status >= 300 && h.status < 400 && !h.destino.empty()) {
      url = resolver(url, h.destino);
      continue;
    }
    r["bytes"] = h.corpo.size();
    r["temJogar"] = h.corpo.find("JOGAR") != std::string::npos;
    break;
  }
  return r;
}

std::wstring chamada(int id, const char* nome, const char* args) {
  return largo(json{{"id", id}, {"nome", nome}, {"args", args}}.dump());
}

void fechar() {
  if (e.fechado) return;
  e.fechado = true;
  registrar({{"tipo", "fechando"}});
  PostMessageW(e.pai, WM_CLOSE, 0, 0);
}

// A browser keeps idle connections to the page server open; one such stays open until the process ends.
void conexaoOciosa(const std::wstring& url) {
  URL_COMPONENTS partes{};
  partes.dwStructSize = sizeof partes;
  partes.dwHostNameLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &partes)) return;
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(partes.nPort);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  registrar({{"tipo", "conexaoOciosa"}, {"aberta", ok}});
}

void jogarPagina() {
  auto doc = carregar(e.fonte);
  if (doc.contains("url")) e.fonte = largo(doc["url"].get<std::string>());
  registrar(doc);
  conexaoOciosa(e.fonte);
  // The page tries to leave its origin and to open a window; then it makes its calls as usual.
  pedirJanelaNova(L"https://exemplo.invalid/popup.html");
  comecarNavegacao(L"https://exemplo.invalid/", "pagina");
  const std::wstring eu = e.fonte;
  // Not the launcher's document: a cross-origin frame inside it, and a page of another port.
  enviar(L"https://quadro.invalid/anuncio.html", chamada(101, "arInit", "[]"), true);
  enviar(L"http://127.0.0.1:1/", chamada(102, "arInit", "[]"), true);
  // The page's own calls, as its script makes them, and one with a wrong argument count.
  enviar(eu, chamada(1, "arInit", "[]"), true);
  enviar(eu, chamada(2, "arNoticias", "[]"), true);
  enviar(eu, chamada(3, "arAbrir", "[\"isto não é um link\"]"), true);
  enviar(eu, chamada(4, "arJogar", "[]"), true);
  enviar(eu, chamada(5, "arAbrir", "[]"), true);
  enviar(eu, chamada(6, "arAtualizar", "[]"), true);
  e.respostasEsperadas = 6;
}

bool eventoFinal(const std::string& texto) {
  return texto.find("onAtualizacao(\"ok\"") != std::string::npos ||
         texto.find("onAtualizacao(\"erro\"") != std::string::npos;
}

void aoRegistrar(const json& r) {
  const auto o = roteiro();
  if ((o != "pagina" && o != "pagina-atualizacao") || e.fechado) return;
  const auto tipo = r.value("tipo", "");
  if (tipo == "resposta") --e.respostasEsperadas;
  const auto texto = r.value("texto", "");
  if (tipo == "avaliar" && texto.find("onAtualizacao") != std::string::npos &&
      (o == "pagina" || eventoFinal(texto)))
    e.eventoVisto = true;
  if ((tipo == "resposta" || tipo == "avaliar") && e.respostasEsperadas == 0 && e.eventoVisto) adiar(fechar);
}

// ---- The web view --------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE vGetSettings(ICoreWebView2*, ICoreWebView2Settings** s) {
  static ICoreWebView2Settings* ajustes = novo<ICoreWebView2Settings>(&vtAjustes, IID_ICoreWebView2Settings);
  addRef(ajustes);
  *s = ajustes;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vGetSource(ICoreWebView2*, LPWSTR* uri) {
  *uri = copia(e.fonte);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vNavigate(ICoreWebView2*, LPCWSTR url) {
  json scripts = json::array();
  for (const auto& [id, texto] : e.scripts) scripts.push_back(utf8(texto));
  json r = geometria(e.pai);
  r["tipo"] = "navegar";
  r["url"] = utf8(url);
  r["scripts"] = scripts;
  registrar(r);
  if (!comecarNavegacao(url, "host")) return S_OK;
  const bool primeira = !e.navegou;
  e.navegou = true;
  const auto o = roteiro();
  if ((o == "pagina" || o == "pagina-atualizacao") && e.fonte.starts_with(L"http://127.0.0.1:")) adiar(jogarPagina);
  if (o == "fechar" && primeira) adiar(fechar);
  if (o == "falha-processo" && primeira) adiar([] { falharProcesso(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddScript(ICoreWebView2*, LPCWSTR script,
                                     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
  const std::wstring id = std::to_wstring(++e.proximoScript);
  e.scripts[id] = script;
  registrar({{"tipo", "script"}, {"id", utf8(id)}, {"texto", utf8(script)}});
  if (h) {
    h->lpVtbl->AddRef(h);
    adiar([h, id] {
      h->lpVtbl->Invoke(h, S_OK, id.c_str());
      h->lpVtbl->Release(h);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vRemoveScript(ICoreWebView2*, LPCWSTR id) {
  e.scripts.erase(id);
  registrar({{"tipo", "remover"}, {"id", utf8(id)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vExecuteScript(ICoreWebView2*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
  registrar({{"tipo", "avaliar"}, {"texto", utf8(script)}});
  if (h) {
    h->lpVtbl->AddRef(h);
    adiar([h] {
      h->lpVtbl->Invoke(h, S_OK, L"null");
      h->lpVtbl->Release(h);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vPostString(ICoreWebView2*, LPCWSTR texto) {
  registrar({{"tipo", "resposta"}, {"texto", utf8(texto)}, {"documento", utf8(e.fonte)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vPostJson(ICoreWebView2*, LPCWSTR texto) {
  registrar({{"tipo", "respostaJson"}, {"texto", utf8(texto)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddMessage(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler* h,
                                      EventRegistrationToken* t) {
  h->lpVtbl->AddRef(h);
  e.mensagens = h;
  t->value = e.sinalMensagens = ++sinais;
  registrar({{"tipo", "assinar"}, {"evento", "WebMessageReceived"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vRemoveMessage(ICoreWebView2*, EventRegistrationToken t) {
  if (t.value != e.sinalMensagens) return S_OK;  // a window of an earlier test
  registrar({{"tipo", "desassinar"}, {"evento", "WebMessageReceived"}});
  if (e.mensagens) e.mensagens->lpVtbl->Release(e.mensagens);
  e.mensagens = nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddFailed(ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) {
  h->lpVtbl->AddRef(h);
  e.falhas = h;
  t->value = e.sinalFalhas = ++sinais;
  registrar({{"tipo", "assinar"}, {"evento", "ProcessFailed"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vRemoveFailed(ICoreWebView2*, EventRegistrationToken t) {
  if (t.value != e.sinalFalhas) return S_OK;
  if (e.falhas) e.falhas->lpVtbl->Release(e.falhas);
  e.falhas = nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddNavigation(ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* h,
                                         EventRegistrationToken* t) {
  h->lpVtbl->AddRef(h);
  e.navegacoes = h;
  t->value = e.sinalNavegacoes = ++sinais;
  registrar({{"tipo", "assinar"}, {"evento", "NavigationStarting"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vRemoveNavigation(ICoreWebView2*, EventRegistrationToken t) {
  if (t.value != e.sinalNavegacoes) return S_OK;
  if (e.navegacoes) e.navegacoes->lpVtbl->Release(e.navegacoes);
  e.navegacoes = nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddNewWindow(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* h,
                                        EventRegistrationToken* t) {
  h->lpVtbl->AddRef(h);
  e.janelasNovas = h;
  t->value = e.sinalJanelasNovas = ++sinais;
  registrar({{"tipo", "assinar"}, {"evento", "NewWindowRequested"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vRemoveNewWindow(ICoreWebView2*, EventRegistrationToken t) {
  if (t.value != e.sinalJanelasNovas) return S_OK;
  if (e.janelasNovas) e.janelasNovas->lpVtbl->Release(e.janelasNovas);
  e.janelasNovas = nullptr;
  return S_OK;
}
const ICoreWebView2Vtbl vtVista = [] {
  auto v = vtabela<ICoreWebView2Vtbl>();
  BASICO(v, ICoreWebView2);
  v.get_Settings = vGetSettings;
  v.get_Source = vGetSource;
  v.Navigate = vNavigate;
  v.AddScriptToExecuteOnDocumentCreated = vAddScript;
  v.RemoveScriptToExecuteOnDocumentCreated = vRemoveScript;
  v.ExecuteScript = vExecuteScript;
  v.PostWebMessageAsString = vPostString;
  v.PostWebMessageAsJson = vPostJson;
  v.add_WebMessageReceived = vAddMessage;
  v.remove_WebMessageReceived = vRemoveMessage;
  v.add_ProcessFailed = vAddFailed;
  v.remove_ProcessFailed = vRemoveFailed;
  v.add_NavigationStarting = vAddNavigation;
  v.remove_NavigationStarting = vRemoveNavigation;
  v.add_NewWindowRequested = vAddNewWindow;
  v.remove_NewWindowRequested = vRemoveNewWindow;
  return v;
}();

// ---- The controller ------------------------------------------------------------------------------

ICoreWebView2* vista = nullptr;

HRESULT STDMETHODCALLTYPE cPutBounds(ICoreWebView2Controller4*, RECT r) {
  registrar({{"tipo", "limites"}, {"largura", r.right - r.left}, {"altura", r.bottom - r.top}, {"x", r.left}, {"y", r.top}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cMoveFocus(ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON motivo) {
  registrar({{"tipo", "foco"}, {"motivo", static_cast<int>(motivo)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cNotifyMoved(ICoreWebView2Controller4*) {
  registrar({{"tipo", "movida"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cClose(ICoreWebView2Controller4*) {
  registrar({{"tipo", "fecharControlador"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cGetWebView(ICoreWebView2Controller4*, ICoreWebView2** v) {
  addRef(vista);
  *v = vista;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cPutDrop(ICoreWebView2Controller4*, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AllowExternalDrop"}, {"valor", v != FALSE}});
  return S_OK;
}
// The controller answers for its later interfaces too (each extends the one before).
HRESULT STDMETHODCALLTYPE cQi(ICoreWebView2Controller4* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2Controller4Vtbl vtControlador = [] {
  auto v = vtabela<ICoreWebView2Controller4Vtbl>();
  BASICO(v, ICoreWebView2Controller4);
  v.QueryInterface = cQi;
  v.put_AllowExternalDrop = cPutDrop;
  v.put_Bounds = cPutBounds;
  v.MoveFocus = cMoveFocus;
  v.NotifyParentWindowPositionChanged = cNotifyMoved;
  v.Close = cClose;
  v.get_CoreWebView2 = cGetWebView;
  return v;
}();

// ---- The environment -----------------------------------------------------------------------------

bool iconeUm(HWND h) {
  const auto classe = reinterpret_cast<HICON>(GetClassLongPtrW(h, GCLP_HICON));
  // A shared icon of the same resource and size is the same handle.
  const auto recurso = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  return classe && classe == recurso;
}

HRESULT STDMETHODCALLTYPE aCreateController(ICoreWebView2Environment*, HWND pai,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  e = estado{};
  e.pai = pai;
  wchar_t titulo[256] = L"";
  GetWindowTextW(pai, titulo, 256);
  APTTYPE apartamento{};
  APTTYPEQUALIFIER qualificador{};
  CoGetApartmentType(&apartamento, &qualificador);
  json r = geometria(pai);
  r["tipo"] = "controlador";
  r["titulo"] = utf8(titulo);
  r["icone1"] = iconeUm(pai);
  r["sta"] = apartamento == APTTYPE_STA || apartamento == APTTYPE_MAINSTA;
  r["tela"] = {{"largura", GetSystemMetrics(SM_CXSCREEN)}, {"altura", GetSystemMetrics(SM_CYSCREEN)}};
  registrar(r);
  vista = novo<ICoreWebView2>(&vtVista, IID_ICoreWebView2);
  auto* c = reinterpret_cast<ICoreWebView2Controller*>(
      novo<ICoreWebView2Controller4>(&vtControlador, IID_ICoreWebView2Controller));
  const bool falhar = roteiro() == "falha-controlador";
  h->lpVtbl->AddRef(h);
  adiar([h, c, falhar] {
    h->lpVtbl->Invoke(h, falhar ? E_FAIL : S_OK, falhar ? nullptr : c);
    h->lpVtbl->Release(h);
  });
  return S_OK;
}
const ICoreWebView2EnvironmentVtbl vtAmbiente = [] {
  auto v = vtabela<ICoreWebView2EnvironmentVtbl>();
  BASICO(v, ICoreWebView2Environment);
  v.CreateCoreWebView2Controller = aCreateController;
  return v;
}();

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool verificar, int tipoRuntime, PCWSTR pastaUsuario, IUnknown* opcoes,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  json r = {{"tipo", "ambiente"}, {"verificar", verificar}, {"runtime", tipoRuntime},
            {"pastaUsuario", utf8(pastaUsuario ? pastaUsuario : L"")}};
  ICoreWebView2EnvironmentOptions* o = nullptr;
  if (opcoes && SUCCEEDED(opcoes->lpVtbl->QueryInterface(opcoes, IID_ICoreWebView2EnvironmentOptions,
                                                         reinterpret_cast<void**>(&o)))) {
    LPWSTR t = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_AdditionalBrowserArguments(o, &t))) r["argumentos"] = t ? json(utf8(t)) : json(nullptr);
    CoTaskMemFree(t);
    t = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_TargetCompatibleBrowserVersion(o, &t))) r["alvo"] = t ? json(utf8(t)) : json(nullptr);
    CoTaskMemFree(t);
    o->lpVtbl->Release(o);
  }
  registrar(r);
  if (roteiro() == "falha-ambiente") return E_FAIL;
  auto* ambiente = novo<ICoreWebView2Environment>(&vtAmbiente, IID_ICoreWebView2Environment);
  h->lpVtbl->AddRef(h);
  adiar([h, ambiente] {
    h->lpVtbl->Invoke(h, S_OK, ambiente);
    h->lpVtbl->Release(h);
  });
  return S_OK;
}

// For a test in the same process, on the window's thread.
__declspec(dllexport) void substitutoEnviar(const wchar_t* fonte, const wchar_t* texto, int comoTexto) {
  enviar(fonte, texto, comoTexto != 0);
}
__declspec(dllexport) void substitutoIrPara(const wchar_t* url) {
  registrar({{"tipo", "irPara"}, {"url", utf8(url)}});
  e.fonte = url;
}
__declspec(dllexport) void substitutoFalharProcesso(int tipo) { falharProcesso(tipo); }
// The page's own top-level navigation (a link, a script): 1 when it goes ahead.
__declspec(dllexport) int substitutoNavegar(const wchar_t* url) { return comecarNavegacao(url, "pagina") ? 1 : 0; }
// The page asks for a new window: 1 when the runtime would open its pop-up.
__declspec(dllexport) int substitutoJanelaNova(const wchar_t* url) { return pedirJanelaNova(url) ? 1 : 0; }
// Called with each record as it is written.
__declspec(dllexport) void substitutoObservar(void (*f)(void*, const char*), void* contexto) {
  observador = f;
  contextoObservador = contexto;
}

}  // extern "C"
