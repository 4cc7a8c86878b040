// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the tests under Wine, where the
// real runtime cannot run. It exports the runtime's environment entry point and implements the COM
// interfaces the window host uses (environment, controller, web view, settings, the event arguments);
// every other method answers E_NOTIMPL. It records what the host asks for, one JSON object a line, in
// the file named by BRASAFORTE_SUBSTITUTO_REGISTRO, and plays the page's side of the bridge.
//
// It is no kinder than the runtime: completions and navigation events come later, through the window
// thread's message loop, never inside the call that asked for them; a navigation reports
// NavigationStarting after Navigate has returned and again for each redirect, and Source changes only
// when the document commits; objects count their references, are freed at zero, and a call on a freed
// object (a release too many) is recorded as "objetoMorto" and counted (substitutoContas).
//
// BRASAFORTE_SUBSTITUTO_ROTEIRO, words separated by commas, chooses what it does of its own accord:
//   (empty)                 nothing: a test in the same process drives it through the substituto* exports
//   pagina                  after the launcher page commits: makes the launcher page's calls, and closes
//                           the window once every answer and an onAtualizacao event have arrived
//   pagina-atualizacao      the same, but only a final onAtualizacao ("ok" or "erro") closes the window:
//                           an update that downloads and restarts ends the launcher's loop by itself
//   fechar                  closes the window after the first document commits
//   fechar-outra-thread     the same, by a WM_CLOSE sent from another thread (End task does that)
//   falha-processo          reports a browser process failure after the first document commits
//   falha-render            reports a render process exit after the first commit; closes after a reload
//   minimizar               minimises and restores the window after the first commit, then closes it
//   falha-ambiente          the entry point fails at once, every time (E_FAIL)
//   falha-ambiente-uma      the entry point fails at once the first time (ERROR_INVALID_STATE: a browser
//                           of the same profile still going away)
//   falha-ambiente-adiada-uma  the first environment completes with E_ABORT, through the loop
//   falha-controlador       the controller's creation completes with an error, every time
//   falha-controlador-uma   the first controller's creation completes with ERROR_INVALID_STATE
//   falha-navegador-inicio  the browser process ends while the controller is made (ERROR_PROCESS_ABORTED)
//   sem-executavel          the entry point finds no browser executable (ERROR_FILE_NOT_FOUND)
//   area-util               the work area becomes the screen less a 40-pixel taskbar at its foot
//   recusar-processo        every start in one process fails (E_FAIL, through the loop): the first process
//                           of the run that asks is that one, and later processes (its successor) start
//   sem-saida-navegador     a browser whose last controller closed never exits (a holder that stays)
//
// It holds a user data folder the way the runtime's browser process does: the browser of a process
// starts with its first environment for a folder and exits, later and through the loop, once its last
// open controller has closed (or its environments are all gone before any controller opened), raising
// BrowserProcessExited on its environments. While it runs, an environment asked for by another process
// with other options (browser arguments, language, another runtime's DLL) fails with ERROR_INVALID_STATE,
// as CreateCoreWebView2EnvironmentWithOptions documents; the same options share it. The holder is a file
// in the folder, opened delete-on-close, so a process that dies lets go of it. A folder that cannot be
// created fails the start with E_ACCESSDENIED.
//
// Everything runs on the thread that called the entry point (the window's thread), as with the real
// runtime.
#define CINTERFACE
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <winhttp.h>

#include <WebView2.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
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

// True when the scenario holds the word `w`.
bool tem(const char* w) {
  std::stringstream r(utf8(ambiente(L"BRASAFORTE_SUBSTITUTO_ROTEIRO")));
  std::string palavra;
  while (std::getline(r, palavra, ','))
    if (palavra == w) return true;
  return false;
}

// How many times each once-only failure has been played in this process.
std::map<std::string, int> vezes;
bool umaVez(const char* w) { return tem(w) && vezes[w]++ == 0; }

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

void (*aoMensagemPropria)(UINT, LPARAM) = nullptr;  // the browser's messages (below)

LRESULT CALLBACK procedimentoProprio(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m > mensagemAdiada && m < WM_APP + 32 && aoMensagemPropria) {
    aoMensagemPropria(m, l);
    return 0;
  }
  if (m != mensagemAdiada) return DefWindowProcW(h, m, w, l);
  // One piece per message: each completion comes in a turn of the loop of its own, after whatever was
  // posted before it was asked for.
  if (!adiadas.empty()) {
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

// Objects alive, and calls made on objects already freed (each a release too many, or a use after it).
LONG vivos = 0, mortos = 0;

void registrar(json r);

HRESULT STDMETHODCALLTYPE chamadaMorta() {
  InterlockedIncrement(&mortos);
  registrar({{"tipo", "objetoMorto"}});
  return E_UNEXPECTED;
}

// The vtable a freed object gets: any call on it is a fault of the caller, which the record shows. The
// memory itself is kept, so that the fault is caught instead of corrupting the heap.
struct vtMorta {
  void (*slots[1024])();
};
const vtMorta tabelaMorta = [] {
  vtMorta v;
  for (auto& f : v.slots) f = reinterpret_cast<void (*)()>(&chamadaMorta);
  return v;
}();

// One object, one interface: `I` first, so that a pointer to it is a pointer to the object. `fim` runs
// when the last reference goes, and lets go of what the object holds.
template <class I>
struct objeto {
  I base;
  LONG refs = 1;
  const IID* iid;
  void (*fim)(void*) = nullptr;
};

template <class I, class V>
void nascer(objeto<I>& o, const V* vt, const IID& iid, void (*fim)(void*) = nullptr) {
  o.base.lpVtbl = const_cast<V*>(vt);
  o.refs = 1;
  o.iid = &iid;
  o.fim = fim;
  InterlockedIncrement(&vivos);
}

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

template <class I>
ULONG STDMETHODCALLTYPE release(I* self) {
  auto* o = reinterpret_cast<objeto<I>*>(self);
  const LONG n = InterlockedDecrement(&o->refs);
  if (n == 0) {
    if (o->fim) o->fim(o);
    o->base.lpVtbl = reinterpret_cast<decltype(o->base.lpVtbl)>(const_cast<vtMorta*>(&tabelaMorta));
    InterlockedDecrement(&vivos);
  }
  return static_cast<ULONG>(n);
}

template <class I, class V>
I* novo(const V* vt, const IID& iid, void (*fim)(void*) = nullptr) {
  auto* o = new objeto<I>{};
  nascer(*o, vt, iid, fim);
  return &o->base;
}

// The stand-in lets go of its own reference to `p`.
template <class I>
void soltar(I* p) {
  if (p) p->lpVtbl->Release(p);
}

#define BASICO(V, I) \
  v.QueryInterface = qi<I>; \
  v.AddRef = addRef<I>;     \
  v.Release = release<I>

// ---- State of the one web view ------------------------------------------------------------------

// A handler the host gave, with the token it got; the stand-in holds one reference to it.
template <class H>
struct assinatura {
  H* h = nullptr;
  INT64 sinal = 0;
};
INT64 sinais = 0;

template <class H>
HRESULT assinar(assinatura<H>& a, H* h, EventRegistrationToken* t, const char* evento) {
  if (!h || !t) return E_POINTER;
  if (a.h) soltar(a.h);  // one handler per event is all the host ever adds
  h->lpVtbl->AddRef(h);
  a.h = h;
  t->value = a.sinal = ++sinais;
  registrar({{"tipo", "assinar"}, {"evento", evento}});
  return S_OK;
}
template <class H>
HRESULT desassinar(assinatura<H>& a, EventRegistrationToken t, const char* evento) {
  if (!a.h || t.value != a.sinal) return S_OK;  // a window of an earlier test, or removed already
  registrar({{"tipo", "desassinar"}, {"evento", evento}});
  soltar(std::exchange(a.h, nullptr));
  return S_OK;
}

struct estado {
  HWND pai = nullptr;
  void* controlador = nullptr;              // the controller this state belongs to
  ICoreWebView2* vista = nullptr;           // the controller's web view (one reference, the controller's)
  std::wstring fonte;                       // the current top-level document's URL, set at commit
  std::map<std::wstring, std::wstring> scripts;  // document-created scripts by id
  int proximoScript = 0;
  assinatura<ICoreWebView2WebMessageReceivedEventHandler> mensagens;
  assinatura<ICoreWebView2ProcessFailedEventHandler> falhas;
  assinatura<ICoreWebView2NavigationStartingEventHandler> navegacoes;
  assinatura<ICoreWebView2NewWindowRequestedEventHandler> janelasNovas;
  assinatura<ICoreWebView2PermissionRequestedEventHandler> permissoes;
  assinatura<ICoreWebView2ContainsFullScreenElementChangedEventHandler> telaCheia;
  assinatura<ICoreWebView2AcceleratorKeyPressedEventHandler> teclas;
  bool elementoTelaCheia = false;
  int commits = 0;
  bool recarregada = false;
  // The page's play: what is still awaited before the window is closed.
  int respostasEsperadas = 0;
  bool eventoVisto = false;
  bool fechado = false;

  void soltarTudo() {
    soltar(std::exchange(mensagens.h, nullptr));
    soltar(std::exchange(falhas.h, nullptr));
    soltar(std::exchange(navegacoes.h, nullptr));
    soltar(std::exchange(janelasNovas.h, nullptr));
    soltar(std::exchange(permissoes.h, nullptr));
    soltar(std::exchange(telaCheia.h, nullptr));
    soltar(std::exchange(teclas.h, nullptr));
  }
} e;

json retangulo(const RECT& r) {
  return {{"x", r.left}, {"y", r.top}, {"largura", r.right - r.left}, {"altura", r.bottom - r.top}};
}

json geometria(HWND h) {
  RECT j, c;
  GetWindowRect(h, &j);
  GetClientRect(h, &c);
  const LONG_PTR estilo = GetWindowLongPtrW(h, GWL_STYLE);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return {{"janela", retangulo(j)},
          {"cliente", {{"largura", c.right - c.left}, {"altura", c.bottom - c.top}}},
          {"redimensionavel", (estilo & WS_THICKFRAME) != 0},
          {"maximizavel", (estilo & WS_MAXIMIZEBOX) != 0},
          {"moldura", (estilo & WS_CAPTION) != 0},
          {"visivel", IsWindowVisible(h) != 0},
          {"tela", {{"largura", GetSystemMetrics(SM_CXSCREEN)}, {"altura", GetSystemMetrics(SM_CYSCREEN)}}},
          {"areaUtil", retangulo(area)}};
}

// The process's awareness of screen scaling: 0 none, 1 system, 2 per monitor; -1 when unknown.
int consciencia() {
  HMODULE u = GetModuleHandleW(L"user32.dll");
  using obter = HANDLE(WINAPI*)();
  using qual = int(WINAPI*)(HANDLE);
  auto o = reinterpret_cast<obter>(reinterpret_cast<void (*)()>(GetProcAddress(u, "GetThreadDpiAwarenessContext")));
  auto q = reinterpret_cast<qual>(reinterpret_cast<void (*)()>(GetProcAddress(u, "GetAwarenessFromDpiAwarenessContext")));
  return o && q ? q(o()) : -1;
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
  if (!e.mensagens.h) return;
  auto* a = new mensagemArgs{};
  nascer(a->o, &vtMensagem, IID_ICoreWebView2WebMessageReceivedEventArgs);
  a->fonte = std::move(fonte);
  a->texto = std::move(texto);
  a->comoTexto = comoTexto;
  e.mensagens.h->lpVtbl->Invoke(e.mensagens.h, e.vista, &a->o.base);
  soltar(&a->o.base);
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
  if (!e.falhas.h) return;
  auto* a = new falhaArgs{};
  nascer(a->o, &vtFalha, IID_ICoreWebView2ProcessFailedEventArgs);
  a->tipo = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(tipo);
  e.falhas.h->lpVtbl->Invoke(e.falhas.h, e.vista, &a->o.base);
  soltar(&a->o.base);
}

struct navegacaoArgs {
  objeto<ICoreWebView2NavigationStartingEventArgs> o;
  std::wstring uri;
  BOOL redirecionada = FALSE;
  BOOL cancelada = FALSE;
};
HRESULT STDMETHODCALLTYPE navUri(ICoreWebView2NavigationStartingEventArgs* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<navegacaoArgs*>(s)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navRedirecionada(ICoreWebView2NavigationStartingEventArgs* s, BOOL* v) {
  *v = reinterpret_cast<navegacaoArgs*>(s)->redirecionada;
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
  v.get_IsRedirected = navRedirecionada;
  v.put_Cancel = navPutCancel;
  v.get_Cancel = navGetCancel;
  return v;
}();

// A top-level navigation starts, or is redirected (the host's or the page's own): true when it goes on.
bool comecarNavegacao(const std::wstring& uri, const char* quem, bool redirecionada = false) {
  auto* a = new navegacaoArgs{};
  nascer(a->o, &vtNavegacao, IID_ICoreWebView2NavigationStartingEventArgs);
  a->uri = uri;
  a->redirecionada = redirecionada;
  if (e.navegacoes.h) e.navegacoes.h->lpVtbl->Invoke(e.navegacoes.h, e.vista, &a->o.base);
  const bool cancelada = a->cancelada != FALSE;
  soltar(&a->o.base);
  registrar({{"tipo", "navegacao"}, {"de", quem}, {"url", utf8(uri)}, {"redirecionada", redirecionada},
             {"cancelada", cancelada}});
  return !cancelada;
}

struct janelaNovaArgs {
  objeto<ICoreWebView2NewWindowRequestedEventArgs> o;
  std::wstring uri;
  BOOL gesto = TRUE;
  BOOL tratada = FALSE;
};
HRESULT STDMETHODCALLTYPE jnUri(ICoreWebView2NewWindowRequestedEventArgs* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<janelaNovaArgs*>(s)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE jnGesto(ICoreWebView2NewWindowRequestedEventArgs* s, BOOL* v) {
  *v = reinterpret_cast<janelaNovaArgs*>(s)->gesto;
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
  v.get_IsUserInitiated = jnGesto;
  v.put_Handled = jnPutHandled;
  return v;
}();

// The page asks for a new window, by the player's gesture or not; unhandled, the runtime opens its own
// pop-up for it (a gesture or not: the host decides).
bool pedirJanelaNova(const std::wstring& uri, bool gesto) {
  auto* a = new janelaNovaArgs{};
  nascer(a->o, &vtJanelaNova, IID_ICoreWebView2NewWindowRequestedEventArgs);
  a->uri = uri;
  a->gesto = gesto;
  if (e.janelasNovas.h) e.janelasNovas.h->lpVtbl->Invoke(e.janelasNovas.h, e.vista, &a->o.base);
  const bool popup = a->tratada == FALSE;
  soltar(&a->o.base);
  registrar({{"tipo", "janelaNova"}, {"url", utf8(uri)}, {"gesto", gesto}, {"popup", popup}});
  return popup;
}

// Permission requests: the state the host set, now or when it completes the deferral it took.
struct permissaoArgs {
  objeto<ICoreWebView2PermissionRequestedEventArgs3> o;
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND tipo{};
  COREWEBVIEW2_PERMISSION_STATE estado = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL noPerfil = TRUE;
  bool adiada = false;
};
json relatoPermissao(const permissaoArgs* a, const char* tipo) {
  return {{"tipo", tipo}, {"url", utf8(a->uri)}, {"permissao", static_cast<int>(a->tipo)},
          {"estado", static_cast<int>(a->estado)}, {"noPerfil", a->noPerfil != FALSE}};
}
struct adiamento {
  objeto<ICoreWebView2Deferral> o;
  permissaoArgs* args;  // one reference, this deferral's
  bool completo = false;
};
HRESULT STDMETHODCALLTYPE adCompletar(ICoreWebView2Deferral* s) {
  auto* d = reinterpret_cast<adiamento*>(s);
  if (d->completo) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  d->completo = true;
  registrar(relatoPermissao(d->args, "permissaoRespondida"));
  return S_OK;
}
const ICoreWebView2DeferralVtbl vtAdiamento = [] {
  auto v = vtabela<ICoreWebView2DeferralVtbl>();
  BASICO(v, ICoreWebView2Deferral);
  v.Complete = adCompletar;
  return v;
}();

HRESULT STDMETHODCALLTYPE pmUri(ICoreWebView2PermissionRequestedEventArgs3* s, LPWSTR* v) {
  *v = copia(reinterpret_cast<permissaoArgs*>(s)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmTipo(ICoreWebView2PermissionRequestedEventArgs3* s, COREWEBVIEW2_PERMISSION_KIND* v) {
  *v = reinterpret_cast<permissaoArgs*>(s)->tipo;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmGesto(ICoreWebView2PermissionRequestedEventArgs3*, BOOL* v) {
  *v = FALSE;  // automatic downloads come without one
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmGetEstado(ICoreWebView2PermissionRequestedEventArgs3* s, COREWEBVIEW2_PERMISSION_STATE* v) {
  *v = reinterpret_cast<permissaoArgs*>(s)->estado;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmPutEstado(ICoreWebView2PermissionRequestedEventArgs3* s, COREWEBVIEW2_PERMISSION_STATE v) {
  reinterpret_cast<permissaoArgs*>(s)->estado = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmNoPerfil(ICoreWebView2PermissionRequestedEventArgs3* s, BOOL v) {
  reinterpret_cast<permissaoArgs*>(s)->noPerfil = v;
  return S_OK;
}
void fimAdiamento(void* p) { soltar(&static_cast<adiamento*>(p)->args->o.base); }
HRESULT STDMETHODCALLTYPE pmAdiar(ICoreWebView2PermissionRequestedEventArgs3* s, ICoreWebView2Deferral** v) {
  auto* a = reinterpret_cast<permissaoArgs*>(s);
  auto* d = new adiamento{};
  nascer(d->o, &vtAdiamento, IID_ICoreWebView2Deferral, fimAdiamento);
  addRef(s);
  d->args = a;
  a->adiada = true;
  *v = &d->o.base;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pmQi(ICoreWebView2PermissionRequestedEventArgs3* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2PermissionRequestedEventArgs, &IID_ICoreWebView2PermissionRequestedEventArgs2})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2PermissionRequestedEventArgs3Vtbl vtPermissao = [] {
  auto v = vtabela<ICoreWebView2PermissionRequestedEventArgs3Vtbl>();
  BASICO(v, ICoreWebView2PermissionRequestedEventArgs3);
  v.QueryInterface = pmQi;
  v.get_Uri = pmUri;
  v.get_PermissionKind = pmTipo;
  v.get_IsUserInitiated = pmGesto;
  v.get_State = pmGetEstado;
  v.put_State = pmPutEstado;
  v.put_SavesInProfile = pmNoPerfil;
  v.GetDeferral = pmAdiar;
  return v;
}();

// A page of `uri` asks for permission `tipo`: the state the host set at once, or -1 when it took a
// deferral (the answer is recorded as "permissaoRespondida" when it completes).
int pedirPermissao(const std::wstring& uri, int tipo) {
  auto* a = new permissaoArgs{};
  nascer(a->o, &vtPermissao, IID_ICoreWebView2PermissionRequestedEventArgs3);
  a->uri = uri;
  a->tipo = static_cast<COREWEBVIEW2_PERMISSION_KIND>(tipo);
  if (e.permissoes.h)
    e.permissoes.h->lpVtbl->Invoke(e.permissoes.h, e.vista,
                                   reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(&a->o.base));
  auto r = relatoPermissao(a, "permissao");
  r["adiada"] = a->adiada;
  registrar(r);
  const int estado = a->adiada ? -1 : static_cast<int>(a->estado);
  soltar(&a->o.base);
  return estado;
}

struct teclaArgs {
  objeto<ICoreWebView2AcceleratorKeyPressedEventArgs> o;
  UINT vk = 0;
  bool repetida = false;
  BOOL tratada = FALSE;
};
HRESULT STDMETHODCALLTYPE tcTipo(ICoreWebView2AcceleratorKeyPressedEventArgs*, COREWEBVIEW2_KEY_EVENT_KIND* v) {
  *v = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcVk(ICoreWebView2AcceleratorKeyPressedEventArgs* s, UINT* v) {
  *v = reinterpret_cast<teclaArgs*>(s)->vk;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcFisica(ICoreWebView2AcceleratorKeyPressedEventArgs* s, COREWEBVIEW2_PHYSICAL_KEY_STATUS* v) {
  *v = {};
  v->RepeatCount = 1;
  v->WasKeyDown = reinterpret_cast<teclaArgs*>(s)->repetida;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcPutHandled(ICoreWebView2AcceleratorKeyPressedEventArgs* s, BOOL v) {
  reinterpret_cast<teclaArgs*>(s)->tratada = v;
  return S_OK;
}
const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl vtTecla = [] {
  auto v = vtabela<ICoreWebView2AcceleratorKeyPressedEventArgsVtbl>();
  BASICO(v, ICoreWebView2AcceleratorKeyPressedEventArgs);
  v.get_KeyEventKind = tcTipo;
  v.get_VirtualKey = tcVk;
  v.get_PhysicalKeyStatus = tcFisica;
  v.put_Handled = tcPutHandled;
  return v;
}();

// The player presses a key the runtime offers the host first (F11 among them): true when it took it.
bool teclar(UINT vk, bool repetida) {
  auto* a = new teclaArgs{};
  nascer(a->o, &vtTecla, IID_ICoreWebView2AcceleratorKeyPressedEventArgs);
  a->vk = vk;
  a->repetida = repetida;
  if (e.teclas.h)
    e.teclas.h->lpVtbl->Invoke(e.teclas.h, reinterpret_cast<ICoreWebView2Controller*>(e.controlador), &a->o.base);
  const bool tratada = a->tratada != FALSE;
  soltar(&a->o.base);
  registrar({{"tipo", "tecla"}, {"vk", vk}, {"tratada", tratada}});
  return tratada;
}

// The page's element enters or leaves full screen.
void telaCheiaDaPagina(bool sim) {
  e.elementoTelaCheia = sim;
  if (e.telaCheia.h) e.telaCheia.h->lpVtbl->Invoke(e.telaCheia.h, e.vista, nullptr);
  json r = geometria(e.pai);
  r["tipo"] = "telaCheia";
  r["elemento"] = sim;
  registrar(r);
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

std::wstring chamada(int id, const char* nome, const char* args) {
  return largo(json{{"id", id}, {"nome", nome}, {"args", args}}.dump());
}

void fechar() {
  if (e.fechado) return;
  e.fechado = true;
  registrar({{"tipo", "fechando"}});
  PostMessageW(e.pai, WM_CLOSE, 0, 0);
}

// As End task closes a window: a WM_CLOSE sent from another thread, and nothing posted.
void fecharDeOutraThread() {
  if (e.fechado) return;
  e.fechado = true;
  registrar({{"tipo", "fechandoDeOutraThread"}});
  const HWND pai = e.pai;
  std::thread([pai] {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(pai, WM_CLOSE, 0, 0, SMTO_NORMAL, 120000, &r);
  }).detach();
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
  conexaoOciosa(e.fonte);
  // The page tries to leave its origin, to open a window and to use the camera; then it makes its calls
  // as usual.
  pedirJanelaNova(L"https://exemplo.invalid/popup.html", true);
  pedirPermissao(e.fonte, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
  if (comecarNavegacao(L"https://exemplo.invalid/", "pagina")) e.fonte = L"https://exemplo.invalid/";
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
  const bool soFinal = tem("pagina-atualizacao");
  if ((!tem("pagina") && !soFinal) || e.fechado) return;
  const auto tipo = r.value("tipo", "");
  if (tipo == "resposta") --e.respostasEsperadas;
  const auto texto = r.value("texto", "");
  if (tipo == "avaliar" && texto.find("onAtualizacao") != std::string::npos && (!soFinal || eventoFinal(texto)))
    e.eventoVisto = true;
  if ((tipo == "resposta" || tipo == "avaliar") && e.respostasEsperadas == 0 && e.eventoVisto) adiar(fechar);
}

// What the scenario does once a document has committed.
void depoisDoCommit(const std::wstring& url) {
  ++e.commits;
  if ((tem("pagina") || tem("pagina-atualizacao")) && e.commits == 1 && url.starts_with(L"http://127.0.0.1:")) adiar(jogarPagina);
  if (e.commits != 1) {
    if (tem("falha-render") && e.recarregada) adiar(fechar);
    return;
  }
  if (tem("fechar")) adiar(fechar);
  if (tem("fechar-outra-thread")) adiar(fecharDeOutraThread);
  if (tem("falha-processo")) adiar([] { falharProcesso(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); });
  if (tem("falha-render")) adiar([] { falharProcesso(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED); });
  if (tem("minimizar")) {
    adiar([] { ShowWindow(e.pai, SW_MINIMIZE); });
    adiar([] { ShowWindow(e.pai, SW_RESTORE); });
    adiar(fechar);
  }
}

// A top-level navigation, as the runtime runs it after Navigate has returned: NavigationStarting, a
// loopback document loaded with NavigationStarting again for each redirect, then the commit.
void navegacao(std::wstring url, const char* quem) {
  if (!comecarNavegacao(url, quem)) return;
  if (url.starts_with(L"http://127.0.0.1:")) {
    json r = {{"tipo", "documento"}, {"pedido", utf8(url)}, {"saltos", json::array()}};
    for (int salto = 0; salto < 10; ++salto) {
      const auto h = obter(url);
      r["saltos"].push_back({{"url", utf8(url)}, {"status", h.status}});
      r["url"] = utf8(url);
      r["status"] = h.status;
      if (h.status >= 300 && h.status < 400 && !h.destino.empty()) {
        url = resolver(url, h.destino);
        if (!comecarNavegacao(url, quem, true)) return;
        continue;
      }
      r["bytes"] = h.corpo.size();
      r["temJogar"] = h.corpo.find("JOGAR") != std::string::npos;
      break;
    }
    registrar(r);
  }
  e.fonte = url;
  registrar({{"tipo", "commit"}, {"url", utf8(url)}});
  depoisDoCommit(url);
}

// ---- The web view --------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE vGetSettings(ICoreWebView2*, ICoreWebView2Settings** s) {
  *s = novo<ICoreWebView2Settings>(&vtAjustes, IID_ICoreWebView2Settings);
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
  adiar([u = std::wstring(url)] { navegacao(u, "host"); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vReload(ICoreWebView2*) {
  registrar({{"tipo", "recarregar"}, {"url", utf8(e.fonte)}});
  e.recarregada = true;
  adiar([u = e.fonte] { navegacao(u, "recarga"); });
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
      registrar({{"tipo", "scriptPronto"}, {"id", utf8(id)}});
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
  if (std::wstring_view(script).find(L"exitFullscreen") != std::wstring_view::npos && e.elementoTelaCheia)
    adiar([] { telaCheiaDaPagina(false); });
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
  return assinar(e.mensagens, h, t, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE vRemoveMessage(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.mensagens, t, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE vAddFailed(ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) {
  return assinar(e.falhas, h, t, "ProcessFailed");
}
HRESULT STDMETHODCALLTYPE vRemoveFailed(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.falhas, t, "ProcessFailed");
}
HRESULT STDMETHODCALLTYPE vAddNavigation(ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(e.navegacoes, h, t, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE vRemoveNavigation(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.navegacoes, t, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE vAddNewWindow(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* h,
                                        EventRegistrationToken* t) {
  return assinar(e.janelasNovas, h, t, "NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE vRemoveNewWindow(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.janelasNovas, t, "NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE vAddPermission(ICoreWebView2*, ICoreWebView2PermissionRequestedEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(e.permissoes, h, t, "PermissionRequested");
}
HRESULT STDMETHODCALLTYPE vRemovePermission(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.permissoes, t, "PermissionRequested");
}
HRESULT STDMETHODCALLTYPE vAddFullScreen(ICoreWebView2*, ICoreWebView2ContainsFullScreenElementChangedEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(e.telaCheia, h, t, "ContainsFullScreenElementChanged");
}
HRESULT STDMETHODCALLTYPE vRemoveFullScreen(ICoreWebView2*, EventRegistrationToken t) {
  return desassinar(e.telaCheia, t, "ContainsFullScreenElementChanged");
}
HRESULT STDMETHODCALLTYPE vFullScreen(ICoreWebView2*, BOOL* v) {
  *v = e.elementoTelaCheia;
  return S_OK;
}
const ICoreWebView2Vtbl vtVista = [] {
  auto v = vtabela<ICoreWebView2Vtbl>();
  BASICO(v, ICoreWebView2);
  v.get_Settings = vGetSettings;
  v.get_Source = vGetSource;
  v.Navigate = vNavigate;
  v.Reload = vReload;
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
  v.add_PermissionRequested = vAddPermission;
  v.remove_PermissionRequested = vRemovePermission;
  v.add_ContainsFullScreenElementChanged = vAddFullScreen;
  v.remove_ContainsFullScreenElementChanged = vRemoveFullScreen;
  v.get_ContainsFullScreenElement = vFullScreen;
  return v;
}();

// ---- The controller ------------------------------------------------------------------------------

struct navegador;
void controladorFechou(navegador* n);

struct controlador {
  objeto<ICoreWebView2Controller4> o;
  ICoreWebView2* vista;  // one reference
  bool fechado = false;
  navegador* dono = nullptr;  // the browser it counts in, once it opened
};

HRESULT STDMETHODCALLTYPE cPutBounds(ICoreWebView2Controller4*, RECT r) {
  registrar({{"tipo", "limites"}, {"largura", r.right - r.left}, {"altura", r.bottom - r.top}, {"x", r.left}, {"y", r.top}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cPutVisible(ICoreWebView2Controller4*, BOOL v) {
  registrar({{"tipo", "visivel"}, {"valor", v != FALSE}, {"minimizada", IsIconic(e.pai) != 0}});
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
// Closing lets go of every handler the host gave, as the runtime does.
HRESULT STDMETHODCALLTYPE cClose(ICoreWebView2Controller4* self) {
  auto* c = reinterpret_cast<controlador*>(self);
  if (c->fechado) return S_OK;
  c->fechado = true;
  registrar({{"tipo", "fecharControlador"}});
  if (c->dono) controladorFechou(std::exchange(c->dono, nullptr));
  if (e.controlador == self) {
    e.soltarTudo();
    e.controlador = nullptr;
  }
  return S_OK;
}
void fimControlador(void* p) {
  auto* c = static_cast<controlador*>(p);
  cClose(&c->o.base);
  if (e.vista == c->vista) e.vista = nullptr;
  soltar(std::exchange(c->vista, nullptr));
}
HRESULT STDMETHODCALLTYPE cGetWebView(ICoreWebView2Controller4* self, ICoreWebView2** v) {
  auto* c = reinterpret_cast<controlador*>(self);
  if (c->fechado || !c->vista) return E_UNEXPECTED;
  addRef(c->vista);
  *v = c->vista;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cPutDrop(ICoreWebView2Controller4*, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AllowExternalDrop"}, {"valor", v != FALSE}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cPutCor(ICoreWebView2Controller4*, COREWEBVIEW2_COLOR cor) {
  registrar({{"tipo", "corFundo"}, {"alfa", cor.A}, {"cor", (cor.R << 16) | (cor.G << 8) | cor.B}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cAddTecla(ICoreWebView2Controller4*, ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                    EventRegistrationToken* t) {
  return assinar(e.teclas, h, t, "AcceleratorKeyPressed");
}
HRESULT STDMETHODCALLTYPE cRemoveTecla(ICoreWebView2Controller4*, EventRegistrationToken t) {
  return desassinar(e.teclas, t, "AcceleratorKeyPressed");
}
// The controller answers for its later interfaces too (each extends the one before).
HRESULT STDMETHODCALLTYPE cQi(ICoreWebView2Controller4* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3,
                       &IID_ICoreWebView2Controller4})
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
  v.put_DefaultBackgroundColor = cPutCor;
  v.put_Bounds = cPutBounds;
  v.put_IsVisible = cPutVisible;
  v.MoveFocus = cMoveFocus;
  v.NotifyParentWindowPositionChanged = cNotifyMoved;
  v.Close = cClose;
  v.get_CoreWebView2 = cGetWebView;
  v.add_AcceleratorKeyPressed = cAddTecla;
  v.remove_AcceleratorKeyPressed = cRemoveTecla;
  return v;
}();

// ---- The browser process of a user data folder ----------------------------------------------------

// What makes two environments different browsers: their options and the runtime's own files.
json opcoesDe(ICoreWebView2EnvironmentOptions* o) {
  json r = {{"argumentos", nullptr}, {"idioma", nullptr}};
  if (o) {
    LPWSTR t = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_AdditionalBrowserArguments(o, &t)) && t) r["argumentos"] = utf8(t);
    CoTaskMemFree(t);
    t = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_Language(o, &t)) && t) r["idioma"] = utf8(t);
    CoTaskMemFree(t);
  }
  wchar_t dll[MAX_PATH * 4] = L"";
  HMODULE proprio = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&opcoesDe), &proprio);
  GetModuleFileNameW(proprio, dll, MAX_PATH * 4);
  r["dll"] = utf8(dll);
  return r;
}

struct ambienteCriado;

struct navegador {
  std::wstring pasta;
  json opcoes;
  HANDLE dono = INVALID_HANDLE_VALUE;  // the holder file, delete-on-close
  int abertos = 0;                     // controllers open now
  bool algumAbriu = false;
  bool saindo = false;
  std::vector<ambienteCriado*> ambientes;    // alive, each counted once
};
int browsersIniciados = 0;
std::map<std::wstring, std::unique_ptr<navegador>> navegadores;  // by folder, this process's

std::wstring chavePasta(const std::wstring& pasta) {
  std::wstring k = std::filesystem::path(pasta).lexically_normal().wstring();
  while (!k.empty() && (k.back() == L'\\' || k.back() == L'/')) k.pop_back();
  for (auto& c : k) c = static_cast<wchar_t>(towlower(c));
  return k;
}

// One file per browser: the process id, then a count, so that a browser going away never shares its
// file with the next one.
std::filesystem::path arquivoDono(const std::wstring& pasta, DWORD pid) {
  return std::filesystem::path(pasta) /
         (L"substituto-navegador-" + std::to_wstring(pid) + L"-" + std::to_wstring(++browsersIniciados) + L".json");
}

bool processoVivo(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool vivo = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return vivo;
}

// Another live process whose browser holds `pasta` with other options: its process id, or 0.
DWORD outroDono(const std::wstring& pasta, const json& opcoes) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(pasta, ec)) {
    const std::wstring nome = item.path().filename().wstring();
    const std::wstring prefixo = L"substituto-navegador-";
    if (nome.rfind(prefixo, 0) != 0) continue;
    const DWORD pid = static_cast<DWORD>(std::wcstoul(nome.c_str() + prefixo.size(), nullptr, 10));
    if (pid == 0 || pid == GetCurrentProcessId() || !processoVivo(pid)) continue;
    HANDLE f = CreateFileW(item.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    char texto[8192];
    DWORD lidos = 0;
    ReadFile(f, texto, sizeof texto - 1, &lidos, nullptr);
    CloseHandle(f);
    const json dele = json::parse(std::string(texto, lidos), nullptr, false);
    if (dele.is_discarded() || dele != opcoes) return pid;
  }
  return 0;
}

navegador* iniciarNavegador(const std::wstring& pasta, const json& opcoes) {
  auto& n = navegadores[chavePasta(pasta)];
  if (n) return n.get();
  n = std::make_unique<navegador>();
  n->pasta = pasta;
  n->opcoes = opcoes;
  n->dono = CreateFileW(arquivoDono(pasta, GetCurrentProcessId()).c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                        FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  const std::string texto = opcoes.dump();
  DWORD escritos = 0;
  if (n->dono != INVALID_HANDLE_VALUE) {
    WriteFile(n->dono, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    FlushFileBuffers(n->dono);
  }
  registrar({{"tipo", "navegadorIniciou"}, {"pastaUsuario", utf8(pasta)}});
  return n.get();
}

struct ambienteCriado {
  objeto<ICoreWebView2Environment5> o;
  navegador* n = nullptr;
  std::wstring pasta;
  json opcoes;
  assinatura<ICoreWebView2BrowserProcessExitedEventHandler> saidas;
};

HRESULT STDMETHODCALLTYPE saidaKind(ICoreWebView2BrowserProcessExitedEventArgs*, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* v) {
  *v = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE saidaPid(ICoreWebView2BrowserProcessExitedEventArgs*, UINT32* v) {
  *v = GetCurrentProcessId();
  return S_OK;
}
const ICoreWebView2BrowserProcessExitedEventArgsVtbl vtSaida = [] {
  auto v = vtabela<ICoreWebView2BrowserProcessExitedEventArgsVtbl>();
  BASICO(v, ICoreWebView2BrowserProcessExitedEventArgs);
  v.get_BrowserProcessExitKind = saidaKind;
  v.get_BrowserProcessId = saidaPid;
  return v;
}();

// The browser exits on its own time, whatever the host's thread does: a thread of the browser's lets go
// of the folder a moment later; then, through the loop, every environment of it hears BrowserProcessExited.
constexpr UINT mensagemSaida = WM_APP + 8;
constexpr DWORD demoraSaida = 300;  // ms

void avisarSaida(navegador* n) {
  std::unique_ptr<navegador> dono(n);
  registrar({{"tipo", "navegadorSaiu"}, {"pastaUsuario", utf8(n->pasta)}});
  for (ambienteCriado* a : n->ambientes) {
    a->n = nullptr;
    auto* h = a->saidas.h;
    if (!h) continue;
    h->lpVtbl->AddRef(h);
    addRef(&a->o.base);
    auto* args = novo<ICoreWebView2BrowserProcessExitedEventArgs>(&vtSaida, IID_ICoreWebView2BrowserProcessExitedEventArgs);
    registrar({{"tipo", "saidaNavegadorAvisada"}});
    h->lpVtbl->Invoke(h, reinterpret_cast<ICoreWebView2Environment*>(&a->o.base), args);
    soltar(args);
    h->lpVtbl->Release(h);
    soltar(&a->o.base);
  }
}

void navegadorSai(navegador* n) {
  auto i = navegadores.find(chavePasta(n->pasta));
  if (i == navegadores.end() || i->second.get() != n) return;
  n = i->second.release();
  navegadores.erase(i);
  n->saindo = true;
  adiar([] {});  // makes sure the stand-in's own window exists for the browser's message
  const HANDLE arquivo = std::exchange(n->dono, INVALID_HANDLE_VALUE);
  const HWND destino = janelaPropria;
  std::thread([arquivo, destino, n] {
    Sleep(demoraSaida);
    if (arquivo != INVALID_HANDLE_VALUE) CloseHandle(arquivo);
    PostMessageW(destino, mensagemSaida, 0, reinterpret_cast<LPARAM>(n));
  }).detach();
}

void talvezSair(navegador* n) {
  if (tem("sem-saida-navegador") || n->saindo || n->abertos > 0) return;
  if (!n->algumAbriu && !n->ambientes.empty()) return;
  navegadorSai(n);
}

void controladorFechou(navegador* n) {
  if (n->saindo) return;
  for (const auto& [chave, vivo] : navegadores)
    if (vivo.get() == n) {
      --n->abertos;
      talvezSair(n);
      return;
    }
}

const bool saidaLigada = [] {
  aoMensagemPropria = [](UINT m, LPARAM l) {
    if (m == mensagemSaida) avisarSaida(reinterpret_cast<navegador*>(l));
  };
  return true;
}();

void fimAmbiente(void* p) {
  auto* a = static_cast<ambienteCriado*>(p);
  soltar(std::exchange(a->saidas.h, nullptr));
  if (!a->n) return;
  auto& v = a->n->ambientes;
  v.erase(std::remove(v.begin(), v.end(), a), v.end());
  talvezSair(std::exchange(a->n, nullptr));  // one going away already tells only the environments left
}

// ---- The environment -----------------------------------------------------------------------------

bool iconeUm(HWND h) {
  const auto classe = reinterpret_cast<HICON>(GetClassLongPtrW(h, GCLP_HICON));
  // A shared icon of the same resource and size is the same handle.
  const auto recurso = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  return classe && classe == recurso;
}

HRESULT STDMETHODCALLTYPE aCreateController(ICoreWebView2Environment5* self, HWND pai,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  auto* amb = reinterpret_cast<ambienteCriado*>(self);
  if (e.controlador) e.soltarTudo();  // a controller the host never closed: its handlers go with it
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
  r["escala"] = consciencia();
  registrar(r);
  HRESULT falha = S_OK;
  if (tem("falha-controlador")) falha = E_FAIL;
  if (umaVez("falha-controlador-uma")) falha = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (tem("falha-navegador-inicio")) falha = HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED);
  // An environment whose browser has exited gets a new one, as the runtime binds a new browser process.
  if (amb->n && amb->n->saindo) {
    auto& v = amb->n->ambientes;
    v.erase(std::remove(v.begin(), v.end(), amb), v.end());
    amb->n = nullptr;
  }
  if (!amb->n && SUCCEEDED(falha) && !amb->pasta.empty()) {
    if (outroDono(amb->pasta, amb->opcoes)) {
      falha = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    } else {
      amb->n = iniciarNavegador(amb->pasta, amb->opcoes);
      amb->n->ambientes.push_back(amb);
    }
  }
  auto* c = new controlador{};
  nascer(c->o, &vtControlador, IID_ICoreWebView2Controller, fimControlador);
  c->vista = novo<ICoreWebView2>(&vtVista, IID_ICoreWebView2);
  e.controlador = &c->o.base;
  e.vista = c->vista;
  h->lpVtbl->AddRef(h);
  navegador* n = amb->n;
  adiar([h, c, falha, n] {
    registrar({{"tipo", "controladorPronto"}, {"hr", static_cast<long>(falha)}});
    if (SUCCEEDED(falha) && n) {
      for (const auto& [chave, vivo] : navegadores)
        if (vivo.get() == n) {
          c->dono = n;
          ++n->abertos;
          n->algumAbriu = true;
        }
    }
    h->lpVtbl->Invoke(h, falha, FAILED(falha) ? nullptr : reinterpret_cast<ICoreWebView2Controller*>(&c->o.base));
    h->lpVtbl->Release(h);
    soltar(&c->o.base);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE aAddSaida(ICoreWebView2Environment5* self, ICoreWebView2BrowserProcessExitedEventHandler* h,
                                    EventRegistrationToken* t) {
  return assinar(reinterpret_cast<ambienteCriado*>(self)->saidas, h, t, "BrowserProcessExited");
}
HRESULT STDMETHODCALLTYPE aRemoveSaida(ICoreWebView2Environment5* self, EventRegistrationToken t) {
  return desassinar(reinterpret_cast<ambienteCriado*>(self)->saidas, t, "BrowserProcessExited");
}
// The environment answers for its later interfaces up to the one with BrowserProcessExited.
HRESULT STDMETHODCALLTYPE aQi(ICoreWebView2Environment5* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                       &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2Environment5Vtbl vtAmbiente = [] {
  auto v = vtabela<ICoreWebView2Environment5Vtbl>();
  BASICO(v, ICoreWebView2Environment5);
  v.QueryInterface = aQi;
  v.CreateCoreWebView2Controller = aCreateController;
  v.add_BrowserProcessExited = aAddSaida;
  v.remove_BrowserProcessExited = aRemoveSaida;
  return v;
}();

// The one process of the run that "recusar-processo" refuses: the first that asks, named in a file
// beside the record.
bool processoRecusado() {
  if (!tem("recusar-processo")) return false;
  const auto caminho = ambiente(L"BRASAFORTE_SUBSTITUTO_REGISTRO") + L".recusado";
  const std::string proprio = std::to_string(GetCurrentProcessId());
  HANDLE f = CreateFileW(caminho.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    WriteFile(f, proprio.data(), static_cast<DWORD>(proprio.size()), &n, nullptr);
    CloseHandle(f);
    return true;
  }
  f = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char texto[32] = {};
  DWORD n = 0;
  ReadFile(f, texto, sizeof texto - 1, &n, nullptr);
  CloseHandle(f);
  return std::string(texto, n) == proprio;
}

// The start's outcome through the loop, as the runtime reports what it learns from its browser.
void completarDepois(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h, HRESULT hr) {
  h->lpVtbl->AddRef(h);
  adiar([h, hr] {
    registrar({{"tipo", "ambientePronto"}, {"hr", static_cast<long>(hr)}});
    h->lpVtbl->Invoke(h, hr, nullptr);
    h->lpVtbl->Release(h);
  });
}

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
    t = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_Language(o, &t))) r["idioma"] = t ? json(utf8(t)) : json(nullptr);
    CoTaskMemFree(t);
  }
  const json identidade = opcoesDe(o);
  if (o) o->lpVtbl->Release(o);
  if (tem("area-util")) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 40};
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0);
  }
  HRESULT agora = S_OK;
  if (tem("falha-ambiente")) agora = E_FAIL;
  if (umaVez("falha-ambiente-uma")) agora = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (tem("sem-executavel")) agora = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const std::wstring pasta = pastaUsuario ? pastaUsuario : L"";
  std::error_code ec;
  if (SUCCEEDED(agora) && !pasta.empty() && !std::filesystem::create_directories(pasta, ec) &&
      !std::filesystem::is_directory(pasta, ec))
    agora = E_ACCESSDENIED;
  r["hr"] = static_cast<long>(agora);
  if (SUCCEEDED(agora) && processoRecusado()) {
    r["recusado"] = true;
    registrar(r);
    completarDepois(h, E_FAIL);
    return S_OK;
  }
  const DWORD outro = SUCCEEDED(agora) && !pasta.empty() && !navegadores.count(chavePasta(pasta))
                          ? outroDono(pasta, identidade)
                          : 0;
  if (outro) r["ocupadaPor"] = outro;
  registrar(r);
  if (FAILED(agora)) return agora;
  if (outro) {
    completarDepois(h, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    return S_OK;
  }
  const HRESULT depois = umaVez("falha-ambiente-adiada-uma") ? E_ABORT : S_OK;
  auto* amb = new ambienteCriado{};
  nascer(amb->o, &vtAmbiente, IID_ICoreWebView2Environment, fimAmbiente);
  amb->pasta = pasta;
  amb->opcoes = identidade;
  if (SUCCEEDED(depois) && !pasta.empty()) {
    amb->n = iniciarNavegador(pasta, identidade);
    amb->n->ambientes.push_back(amb);
  }
  auto* ambObj = &amb->o.base;
  h->lpVtbl->AddRef(h);
  adiar([h, ambObj, depois] {
    registrar({{"tipo", "ambientePronto"}, {"hr", static_cast<long>(depois)}});
    h->lpVtbl->Invoke(h, depois, FAILED(depois) ? nullptr : reinterpret_cast<ICoreWebView2Environment*>(ambObj));
    h->lpVtbl->Release(h);
    soltar(ambObj);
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
// The page's own top-level navigation (a link, a script): 1 when it goes ahead (and commits at once).
__declspec(dllexport) int substitutoNavegar(const wchar_t* url) {
  if (!comecarNavegacao(url, "pagina")) return 0;
  e.fonte = url;
  registrar({{"tipo", "commit"}, {"url", utf8(url)}});
  return 1;
}
// The page asks for a new window by the player's gesture: 1 when the runtime would open its pop-up.
__declspec(dllexport) int substitutoJanelaNova(const wchar_t* url) { return pedirJanelaNova(url, true) ? 1 : 0; }
// The same, by the player's gesture (`gesto` 1) or not (a timer, a loop).
__declspec(dllexport) int substitutoJanelaNovaGesto(const wchar_t* url, int gesto) {
  return pedirJanelaNova(url, gesto != 0) ? 1 : 0;
}
// A page of `url` asks for permission `tipo`: the state set at once, or -1 when the host deferred it.
__declspec(dllexport) int substitutoPermissao(const wchar_t* url, int tipo) { return pedirPermissao(url, tipo); }
// The page's element enters (1) or leaves (0) full screen.
__declspec(dllexport) void substitutoTelaCheia(int sim) { telaCheiaDaPagina(sim != 0); }
// The player presses `vk` (held down: `repetida` 1): 1 when the host took it.
__declspec(dllexport) int substitutoTecla(unsigned vk, int repetida) { return teclar(vk, repetida != 0) ? 1 : 0; }
// Objects of the stand-in still alive, and calls made on freed ones.
__declspec(dllexport) void substitutoContas(long* vivosAgora, long* chamadasMortas) {
  *vivosAgora = vivos;
  *chamadasMortas = mortos;
}
// Called with each record as it is written.
__declspec(dllexport) void substitutoObservar(void (*f)(void*, const char*), void* contexto) {
  observador = f;
  contextoObservador = contexto;
}

}  // extern "C"
