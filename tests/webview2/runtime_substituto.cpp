// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the tests under Wine, where the
// real runtime cannot run. It exports the runtime's environment entry point and implements the COM
// interfaces the window host uses (environment, controller, web view, settings, the event arguments);
// every other method answers E_NOTIMPL. It records what the host asks for, one JSON object a line, in
// the file named by BRASAFORTE_SUBSTITUTO_REGISTRO, and plays the page's side of the bridge: each
// document's call numbers, its token when the host's script draws one, and which replies it takes.
//
// Suspension follows ICoreWebView2_3 and _19 of SDK 1.0.2903.40: TrySuspend fails with
// ERROR_INVALID_STATE while the controller is visible, and completes later; suspended, the memory target
// is low and setting it is ignored; Resume of a suspended view sets it back to normal; showing the
// controller resumes it. A script or web message sent to a suspended view resumes it too (the runtime's
// reference warns that calls may), which the record shows as "retomadaAutomatica": the host must hold
// them. Each step is recorded ("suspender", "suspensa", "retomar", "nivelMemoria").
//
// It is no kinder than the runtime: completions and navigation events come later, through the window
// thread's message loop, never inside the call that asked for them; a navigation reports
// NavigationStarting after Navigate has returned and again for each redirect, and Source changes only
// when the document commits (a reload commits a new document at the same Source); a posted message
// reaches the page later, and not at all when a navigation comes first; objects count their references,
// are freed at zero, and a call on a freed object (a release too many) is recorded as "objetoMorto" and
// counted (substitutoContas).
//
// It also plays what the runtime documents beyond the host's own calls: its first frame has the colour
// of WEBVIEW2_DEFAULT_BACKGROUND_COLOR, else white (the controller's colour comes later); a key press goes
// to the host's AcceleratorKeyPressed, then to the browser's own accelerator keys, then to the page; a
// permission left at DEFAULT gets the runtime's own prompt, whose answer the profile keeps, as it keeps
// any state the host set unless SavesInProfile was turned off, and a kept state answers later requests
// without the event (the profile's states live in the user data folder across runs, and answer
// GetNonDefaultPermissionSettings and SetPermissionState).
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
//   sem-suspensao           TrySuspend completes without suspending (isSuccessful FALSE, S_OK), as the
//                           runtime does when something keeps the page awake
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
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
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
  assinatura<ICoreWebView2WindowCloseRequestedEventHandler> fecharJanela;
  bool elementoTelaCheia = false;
  bool popup = false;  // the view the host gave a new-window request
  bool entregue = false;  // the controller was handed to the host
  bool visivel = true;        // the controller's IsVisible, TRUE when it is made
  bool suspensa = false;      // from TrySuspend's completion until resumed
  bool memoriaBaixa = false;  // MemoryUsageTargetLevel LOW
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
    soltar(std::exchange(fecharJanela.h, nullptr));
  }
} e;

// A second controller, made while the first lives, for a pop-up the host opens itself (one at a time).
estado* popup = nullptr;

// The state of the view or controller `p`: the pop-up's, or the first one's.
estado& de(const void* p) { return popup && p && (p == popup->vista || p == popup->controlador) ? *popup : e; }

void retomar(const char* como);  // a suspended view wakes up (below, with the suspension)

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
  ICoreWebView2* nova = nullptr;  // NewWindow, one reference
  bool adiada = false;
  UINT32 largura = 0, altura = 0;  // the page's window features (0: none)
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
HRESULT STDMETHODCALLTYPE jnGetHandled(ICoreWebView2NewWindowRequestedEventArgs* s, BOOL* v) {
  *v = reinterpret_cast<janelaNovaArgs*>(s)->tratada;
  return S_OK;
}
// The view must be of the same environment and not navigated yet, and is set once (the reference says so).
HRESULT STDMETHODCALLTYPE jnPutNova(ICoreWebView2NewWindowRequestedEventArgs* s, ICoreWebView2* v) {
  auto* a = reinterpret_cast<janelaNovaArgs*>(s);
  if (a->nova) return E_UNEXPECTED;
  if (!v || !popup || v != popup->vista || !popup->fonte.empty()) return E_INVALIDARG;
  addRef(v);
  a->nova = v;
  return S_OK;
}

struct caracteristicas {
  objeto<ICoreWebView2WindowFeatures> o;
  UINT32 largura = 0, altura = 0;
};
HRESULT STDMETHODCALLTYPE wfTemTamanho(ICoreWebView2WindowFeatures* s, BOOL* v) {
  *v = reinterpret_cast<caracteristicas*>(s)->largura > 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE wfNao(ICoreWebView2WindowFeatures*, BOOL* v) {
  *v = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE wfLargura(ICoreWebView2WindowFeatures* s, UINT32* v) {
  *v = reinterpret_cast<caracteristicas*>(s)->largura;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE wfAltura(ICoreWebView2WindowFeatures* s, UINT32* v) {
  *v = reinterpret_cast<caracteristicas*>(s)->altura;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE wfZero(ICoreWebView2WindowFeatures*, UINT32* v) {
  *v = 0;
  return S_OK;
}
const ICoreWebView2WindowFeaturesVtbl vtCaracteristicas = [] {
  auto v = vtabela<ICoreWebView2WindowFeaturesVtbl>();
  BASICO(v, ICoreWebView2WindowFeatures);
  v.get_HasSize = wfTemTamanho;
  v.get_HasPosition = wfNao;
  v.get_Width = wfLargura;
  v.get_Height = wfAltura;
  v.get_Left = wfZero;
  v.get_Top = wfZero;
  v.get_ShouldDisplayMenuBar = wfNao;
  v.get_ShouldDisplayStatus = wfNao;
  v.get_ShouldDisplayToolbar = wfNao;
  v.get_ShouldDisplayScrollBars = wfNao;
  return v;
}();
HRESULT STDMETHODCALLTYPE jnCaracteristicas(ICoreWebView2NewWindowRequestedEventArgs* s, ICoreWebView2WindowFeatures** v) {
  auto* a = reinterpret_cast<janelaNovaArgs*>(s);
  auto* c = new caracteristicas{};
  nascer(c->o, &vtCaracteristicas, IID_ICoreWebView2WindowFeatures);
  c->largura = a->largura;
  c->altura = a->altura;
  *v = &c->o.base;
  return S_OK;
}

bool iconeUm(HWND h);

// How a new-window request ended, when it is known (at once, or when the host's deferral completes):
// in the host's view, in the runtime's own pop-up window (one of ours runs nothing there), or nowhere.
void concluirJanelaNova(janelaNovaArgs* a) {
  json r = {{"tipo", "janelaNovaConcluida"}, {"url", utf8(a->uri)}, {"adiada", a->adiada}};
  if (a->nova && popup) {
    r.update(geometria(popup->pai));
    wchar_t titulo[256] = L"";
    GetWindowTextW(popup->pai, titulo, 256);
    r["destino"] = "host";
    r["titulo"] = utf8(titulo);
    r["icone1"] = iconeUm(popup->pai);
    popup->fonte = a->uri;
  } else {
    r["destino"] = a->tratada ? "nenhum" : "runtime";
  }
  registrar(r);
}
struct adiamentoJanela {
  objeto<ICoreWebView2Deferral> o;
  janelaNovaArgs* args;  // one reference, this deferral's
  bool completo = false;
};
HRESULT STDMETHODCALLTYPE ajCompletar(ICoreWebView2Deferral* s) {
  auto* d = reinterpret_cast<adiamentoJanela*>(s);
  if (d->completo) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  d->completo = true;
  concluirJanelaNova(d->args);
  return S_OK;
}
const ICoreWebView2DeferralVtbl vtAdiamentoJanela = [] {
  auto v = vtabela<ICoreWebView2DeferralVtbl>();
  BASICO(v, ICoreWebView2Deferral);
  v.Complete = ajCompletar;
  return v;
}();
void fimAdiamentoJanela(void* p) { soltar(&static_cast<adiamentoJanela*>(p)->args->o.base); }
void fimJanelaNova(void* p) { soltar(std::exchange(static_cast<janelaNovaArgs*>(p)->nova, nullptr)); }
HRESULT STDMETHODCALLTYPE jnAdiar(ICoreWebView2NewWindowRequestedEventArgs* s, ICoreWebView2Deferral** v) {
  auto* a = reinterpret_cast<janelaNovaArgs*>(s);
  auto* d = new adiamentoJanela{};
  nascer(d->o, &vtAdiamentoJanela, IID_ICoreWebView2Deferral, fimAdiamentoJanela);
  addRef(s);
  d->args = a;
  a->adiada = true;
  *v = &d->o.base;
  return S_OK;
}
const ICoreWebView2NewWindowRequestedEventArgsVtbl vtJanelaNova = [] {
  auto v = vtabela<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  BASICO(v, ICoreWebView2NewWindowRequestedEventArgs);
  v.get_Uri = jnUri;
  v.get_IsUserInitiated = jnGesto;
  v.put_Handled = jnPutHandled;
  v.get_Handled = jnGetHandled;
  v.put_NewWindow = jnPutNova;
  v.get_WindowFeatures = jnCaracteristicas;
  v.GetDeferral = jnAdiar;
  return v;
}();

// The page asks for a new window, by the player's gesture or not, with the size it asks for (0: none);
// unhandled, the runtime opens its own pop-up for it (a gesture or not: the host decides). True unless
// the host refused it at once (a deferred request ends later: "janelaNovaConcluida").
bool pedirJanelaNova(const std::wstring& uri, bool gesto, UINT32 largura = 0, UINT32 altura = 0) {
  auto* a = new janelaNovaArgs{};
  nascer(a->o, &vtJanelaNova, IID_ICoreWebView2NewWindowRequestedEventArgs, fimJanelaNova);
  a->uri = uri;
  a->gesto = gesto;
  a->largura = largura ? std::max<UINT32>(largura, 100) : 0;
  a->altura = altura ? std::max<UINT32>(altura, 100) : 0;
  if (e.janelasNovas.h) e.janelasNovas.h->lpVtbl->Invoke(e.janelasNovas.h, e.vista, &a->o.base);
  const bool aberta = a->adiada || a->tratada == FALSE || a->nova;
  registrar({{"tipo", "janelaNova"}, {"url", utf8(uri)}, {"gesto", gesto}, {"popup", aberta}, {"adiada", a->adiada}});
  if (!a->adiada) concluirJanelaNova(a);
  soltar(&a->o.base);
  return aberta;
}

// The pop-up's page calls window.close().
void fecharPopup() {
  registrar({{"tipo", "pedidoFecharPopup"}});
  if (popup && popup->fecharJanela.h) popup->fecharJanela.h->lpVtbl->Invoke(popup->fecharJanela.h, popup->vista, nullptr);
}

// ---- The profile's saved permissions ------------------------------------------------------------

// What the profile keeps across runs, as the runtime does: a state per origin and kind, in the user data
// folder (substituto-permissoes.json: [{"origem", "permissao", "estado"}]). A saved state answers the
// page's later requests itself: the event is not raised for them.
std::wstring pastaPerfil;
std::map<std::pair<std::string, int>, int> salvas;

std::wstring arquivoSalvas() { return pastaPerfil + L"\\substituto-permissoes.json"; }

void carregarSalvas() {
  salvas.clear();
  if (pastaPerfil.empty()) return;
  FILE* f = _wfopen(arquivoSalvas().c_str(), L"rb");
  if (!f) return;
  std::string texto;
  char bloco[4096];
  for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) texto.append(bloco, n);
  std::fclose(f);
  const auto j = json::parse(texto, nullptr, false);
  if (!j.is_array()) return;
  for (const auto& s : j) salvas[{s.value("origem", ""), s.value("permissao", 0)}] = s.value("estado", 0);
}

void gravarSalvas() {
  if (pastaPerfil.empty()) return;
  json j = json::array();
  for (const auto& [chave, estado] : salvas)
    j.push_back({{"origem", chave.first}, {"permissao", chave.second}, {"estado", estado}});
  if (FILE* f = _wfopen(arquivoSalvas().c_str(), L"wb")) {
    std::fputs(j.dump().c_str(), f);
    std::fclose(f);
  }
}

// "https://exemplo.com:8443/x" → "https://exemplo.com:8443".
std::string origemDe(const std::wstring& uri) {
  const std::string u = utf8(uri);
  const auto esquema = u.find("://");
  if (esquema == std::string::npos) return u;
  const auto fim = u.find_first_of("/?#", esquema + 3);
  return fim == std::string::npos ? u : u.substr(0, fim);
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
// A request the host has answered (or left): a state left DEFAULT gets the runtime's own prompt, in
// Windows' language, whose answer the profile keeps (the player here blocks); a state the host set is
// kept too unless it turned SavesInProfile off.
void concluirPermissao(permissaoArgs* a) {
  const std::pair<std::string, int> chave{origemDe(a->uri), static_cast<int>(a->tipo)};
  if (a->estado == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
    registrar({{"tipo", "promptDoRuntime"}, {"url", utf8(a->uri)}, {"permissao", static_cast<int>(a->tipo)}});
    salvas[chave] = COREWEBVIEW2_PERMISSION_STATE_DENY;
    gravarSalvas();
  } else if (a->noPerfil) {
    salvas[chave] = static_cast<int>(a->estado);
    gravarSalvas();
  }
}
HRESULT STDMETHODCALLTYPE adCompletar(ICoreWebView2Deferral* s) {
  auto* d = reinterpret_cast<adiamento*>(s);
  if (d->completo) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  d->completo = true;
  registrar(relatoPermissao(d->args, "permissaoRespondida"));
  concluirPermissao(d->args);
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
  if (const auto salva = salvas.find({origemDe(uri), tipo}); salva != salvas.end()) {
    registrar({{"tipo", "permissao"}, {"url", utf8(uri)}, {"permissao", tipo}, {"estado", salva->second},
               {"salva", true}});
    return salva->second;
  }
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
  if (!a->adiada) concluirPermissao(a);
  const int estado = a->adiada ? -1 : static_cast<int>(a->estado);
  soltar(&a->o.base);
  return estado;
}

struct teclaArgs {
  objeto<ICoreWebView2AcceleratorKeyPressedEventArgs2> o;
  UINT vk = 0;
  bool repetida = false;
  bool sistema = false;  // with Alt: WM_SYSKEYDOWN
  BOOL tratada = FALSE;
  BOOL doNavegador = TRUE;  // IsBrowserAcceleratorKeyEnabled
};
HRESULT STDMETHODCALLTYPE tcTipo(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, COREWEBVIEW2_KEY_EVENT_KIND* v) {
  *v = reinterpret_cast<teclaArgs*>(s)->sistema ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                                : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcVk(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, UINT* v) {
  *v = reinterpret_cast<teclaArgs*>(s)->vk;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcFisica(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, COREWEBVIEW2_PHYSICAL_KEY_STATUS* v) {
  *v = {};
  v->RepeatCount = 1;
  v->WasKeyDown = reinterpret_cast<teclaArgs*>(s)->repetida;
  v->IsMenuKeyDown = reinterpret_cast<teclaArgs*>(s)->sistema;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcPutHandled(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, BOOL v) {
  reinterpret_cast<teclaArgs*>(s)->tratada = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcGetHandled(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, BOOL* v) {
  *v = reinterpret_cast<teclaArgs*>(s)->tratada;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcPutDoNavegador(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, BOOL v) {
  reinterpret_cast<teclaArgs*>(s)->doNavegador = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcGetDoNavegador(ICoreWebView2AcceleratorKeyPressedEventArgs2* s, BOOL* v) {
  *v = reinterpret_cast<teclaArgs*>(s)->doNavegador;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tcQi(ICoreWebView2AcceleratorKeyPressedEventArgs2* self, REFIID riid, void** saida) {
  if (IsEqualIID(riid, IID_ICoreWebView2AcceleratorKeyPressedEventArgs)) {
    addRef(self);
    *saida = self;
    return S_OK;
  }
  return qi(self, riid, saida);
}
const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl vtTecla = [] {
  auto v = vtabela<ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl>();
  BASICO(v, ICoreWebView2AcceleratorKeyPressedEventArgs2);
  v.QueryInterface = tcQi;
  v.get_KeyEventKind = tcTipo;
  v.get_VirtualKey = tcVk;
  v.get_PhysicalKeyStatus = tcFisica;
  v.put_Handled = tcPutHandled;
  v.get_Handled = tcGetHandled;
  v.put_IsBrowserAcceleratorKeyEnabled = tcPutDoNavegador;
  v.get_IsBrowserAcceleratorKeyEnabled = tcGetDoNavegador;
  return v;
}();

// Modifiers of a key press, as bits.
constexpr int comCtrl = 1, comShift = 2, comAlt = 4;

// What the browser itself does with a key (its accelerator keys), or "" for a key it leaves to the page.
std::string acaoDoNavegador(UINT vk, int mods) {
  const bool ctrl = mods & comCtrl, shift = mods & comShift, alt = mods & comAlt;
  if (vk == VK_F3 || (ctrl && !alt && (vk == 'F' || vk == 'G'))) return "busca";
  if (vk == VK_F7 && !ctrl && !alt) return "navegacaoPorCursor";
  if (vk == VK_F5 || (ctrl && !alt && vk == 'R')) return "recarga";
  if (ctrl && !alt && !shift && vk == 'P') return "impressao";
  if (ctrl && !alt && (vk == VK_OEM_PLUS || vk == VK_OEM_MINUS || vk == VK_ADD || vk == VK_SUBTRACT || vk == '0' ||
                       vk == VK_NUMPAD0))
    return "zoom";
  if (alt && !ctrl && (vk == VK_LEFT || vk == VK_RIGHT)) return "historico";
  if (vk == VK_BROWSER_BACK || vk == VK_BROWSER_FORWARD) return "historico";
  if (vk == VK_F12 || (ctrl && shift && (vk == 'I' || vk == 'J' || vk == 'C'))) return "ferramentas";
  if (ctrl && !alt && !shift && (vk == 'S' || vk == 'U' || vk == 'H' || vk == 'J')) return "outra";
  return "";
}

// The player presses a key, and it goes the way Microsoft documents for accelerator keys: first the
// host's AcceleratorKeyPressed (Handled stops it there), then the browser's own accelerator keys (unless
// the host turned this key's off with IsBrowserAcceleratorKeyEnabled), then the page. The thread's
// keyboard state holds the modifiers while the host's handler runs, as it does for a real key press.
// Returns where the key ended: "host", the browser's action ("busca", "recarga", ...), or "pagina".
std::string teclarCom(UINT vk, int mods, bool repetida) {
  BYTE antes[256], agora[256];
  GetKeyboardState(antes);
  std::memcpy(agora, antes, sizeof agora);
  agora[VK_CONTROL] = agora[VK_LCONTROL] = (mods & comCtrl) ? 0x80 : 0;
  agora[VK_SHIFT] = agora[VK_LSHIFT] = (mods & comShift) ? 0x80 : 0;
  agora[VK_MENU] = agora[VK_LMENU] = (mods & comAlt) ? 0x80 : 0;
  SetKeyboardState(agora);
  auto* a = new teclaArgs{};
  nascer(a->o, &vtTecla, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2);
  a->vk = vk;
  a->repetida = repetida;
  a->sistema = (mods & comAlt) != 0;
  if (e.teclas.h)
    e.teclas.h->lpVtbl->Invoke(e.teclas.h, reinterpret_cast<ICoreWebView2Controller*>(e.controlador),
                               reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(&a->o.base));
  SetKeyboardState(antes);
  std::string destino;
  if (a->tratada) destino = "host";
  else if (const auto acao = acaoDoNavegador(vk, mods); !acao.empty() && a->doNavegador) destino = acao;
  else destino = "pagina";
  soltar(&a->o.base);
  registrar({{"tipo", "tecla"}, {"vk", vk}, {"mods", mods}, {"destino", destino}, {"tratada", destino == "host"}});
  return destino;
}

// The player presses a key the runtime offers the host first (F11 among them): true when it took it.
bool teclar(UINT vk, bool repetida) { return teclarCom(vk, 0, repetida) == "host"; }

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

struct ajustesVista {
  objeto<ICoreWebView2Settings> o;
  bool popup = false;
};
HRESULT STDMETHODCALLTYPE putDevTools(ICoreWebView2Settings* s, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AreDevToolsEnabled"}, {"valor", v != FALSE},
             {"popup", reinterpret_cast<ajustesVista*>(s)->popup}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putMenus(ICoreWebView2Settings* s, BOOL v) {
  registrar({{"tipo", "ajuste"}, {"nome", "AreDefaultContextMenusEnabled"}, {"valor", v != FALSE},
             {"popup", reinterpret_cast<ajustesVista*>(s)->popup}});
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

// The document on top and its page script's side of the bridge. Each commit starts a new document,
// whose script (the host's document-created one) numbers its calls from 1 again. When that script draws
// a token for its document (it calls getRandomValues), every call carries the token and a reply counts
// only if it carries it back; a script that draws none takes a reply by its number alone.
//
// The runtime delivers a posted message later, to the document that was on top when it was posted, and
// drops it when a navigation comes first (PostWebMessageAsJson); Source stays the same across a reload.
struct paginaAtual {
  long numero = 0;  // of all documents this process has seen: a delivery knows its own
  std::string token;
  int seq = 0;
  std::map<int, std::string> pendentes;  // the calls awaiting their reply, by number, with their name
};
paginaAtual pagina;
long documentosVistos = 0;

bool scriptTemToken() {
  for (const auto& [id, texto] : e.scripts)
    if (texto.find(L"getRandomValues") != std::wstring::npos) return true;
  return false;
}

// A document of `url` commits.
void novoDocumento(const std::wstring& url) {
  e.fonte = url;
  pagina = paginaAtual{};
  pagina.numero = ++documentosVistos;
  if (scriptTemToken()) {
    static std::random_device sorteio;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) pagina.token += hex[sorteio() % 16];
  }
  registrar({{"tipo", "documentoPagina"}, {"numero", pagina.numero}, {"token", pagina.token}});
}

std::wstring chamada(int id, const char* nome, const char* args) {
  json c = {{"id", id}, {"nome", nome}, {"args", args}};
  if (!pagina.token.empty()) c["documento"] = pagina.token;
  return largo(c.dump());
}

// The page script's side of a reply the host posted while document `numero` was on top.
void entregar(const std::string& texto, long numero) {
  if (numero != pagina.numero) {
    registrar({{"tipo", "respostaDescartada"}, {"texto", texto}});
    return;
  }
  const auto r = json::parse(texto, nullptr, false);
  const bool doDocumento = pagina.token.empty() || (r.is_object() && r.value("documento", json()) == pagina.token);
  const auto p = r.is_object() && r.contains("id") && r["id"].is_number_integer() ? pagina.pendentes.find(r["id"].get<int>())
                                                                                   : pagina.pendentes.end();
  if (!doDocumento || p == pagina.pendentes.end()) {
    registrar({{"tipo", "respostaIgnorada"}, {"texto", texto}, {"documento", pagina.numero}});
    return;
  }
  json l = {{"tipo", "liquidada"}, {"id", p->first}, {"nome", p->second}, {"documento", pagina.numero},
            {"ok", r.value("ok", false)}};
  if (r.contains("valor")) l["valor"] = r["valor"];
  if (r.contains("erro")) l["erro"] = r["erro"];
  pagina.pendentes.erase(p);
  registrar(l);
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
  if (comecarNavegacao(L"https://exemplo.invalid/", "pagina")) novoDocumento(L"https://exemplo.invalid/");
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
  novoDocumento(url);
  registrar({{"tipo", "commit"}, {"url", utf8(url)}});
  depoisDoCommit(url);
}

// ---- The profile: its permission settings ---------------------------------------------------------

struct ajustePermissao {
  objeto<ICoreWebView2PermissionSetting> o;
  std::string origem;
  int tipo = 0, estado = 0;
};
HRESULT STDMETHODCALLTYPE apTipo(ICoreWebView2PermissionSetting* s, COREWEBVIEW2_PERMISSION_KIND* v) {
  *v = static_cast<COREWEBVIEW2_PERMISSION_KIND>(reinterpret_cast<ajustePermissao*>(s)->tipo);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE apOrigem(ICoreWebView2PermissionSetting* s, LPWSTR* v) {
  *v = copia(largo(reinterpret_cast<ajustePermissao*>(s)->origem));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE apEstado(ICoreWebView2PermissionSetting* s, COREWEBVIEW2_PERMISSION_STATE* v) {
  *v = static_cast<COREWEBVIEW2_PERMISSION_STATE>(reinterpret_cast<ajustePermissao*>(s)->estado);
  return S_OK;
}
const ICoreWebView2PermissionSettingVtbl vtAjustePermissao = [] {
  auto v = vtabela<ICoreWebView2PermissionSettingVtbl>();
  BASICO(v, ICoreWebView2PermissionSetting);
  v.get_PermissionKind = apTipo;
  v.get_PermissionOrigin = apOrigem;
  v.get_PermissionState = apEstado;
  return v;
}();

// A snapshot of the saved states when it was asked for.
struct colecaoPermissoes {
  objeto<ICoreWebView2PermissionSettingCollectionView> o;
  std::vector<std::pair<std::pair<std::string, int>, int>> itens;
};
HRESULT STDMETHODCALLTYPE cpContar(ICoreWebView2PermissionSettingCollectionView* s, UINT32* v) {
  *v = static_cast<UINT32>(reinterpret_cast<colecaoPermissoes*>(s)->itens.size());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cpItem(ICoreWebView2PermissionSettingCollectionView* s, UINT32 i, ICoreWebView2PermissionSetting** v) {
  const auto& itens = reinterpret_cast<colecaoPermissoes*>(s)->itens;
  if (!v) return E_POINTER;
  if (i >= itens.size()) return E_INVALIDARG;
  auto* a = new ajustePermissao{};
  nascer(a->o, &vtAjustePermissao, IID_ICoreWebView2PermissionSetting);
  a->origem = itens[i].first.first;
  a->tipo = itens[i].first.second;
  a->estado = itens[i].second;
  *v = &a->o.base;
  return S_OK;
}
const ICoreWebView2PermissionSettingCollectionViewVtbl vtColecaoPermissoes = [] {
  auto v = vtabela<ICoreWebView2PermissionSettingCollectionViewVtbl>();
  BASICO(v, ICoreWebView2PermissionSettingCollectionView);
  v.get_Count = cpContar;
  v.GetValueAtIndex = cpItem;
  return v;
}();

// Both methods complete later, through the loop, as every asynchronous method of the runtime does.
HRESULT STDMETHODCALLTYPE pfLer(ICoreWebView2Profile4*, ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler* h) {
  if (!h) return E_POINTER;
  registrar({{"tipo", "lerPermissoesSalvas"}});
  h->lpVtbl->AddRef(h);
  adiar([h] {
    auto* c = new colecaoPermissoes{};
    nascer(c->o, &vtColecaoPermissoes, IID_ICoreWebView2PermissionSettingCollectionView);
    for (const auto& [chave, estado] : salvas)
      if (estado != COREWEBVIEW2_PERMISSION_STATE_DEFAULT) c->itens.push_back({chave, estado});
    h->lpVtbl->Invoke(h, S_OK, &c->o.base);
    h->lpVtbl->Release(h);
    soltar(&c->o.base);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pfDefinir(ICoreWebView2Profile4*, COREWEBVIEW2_PERMISSION_KIND tipo, LPCWSTR origem,
                                    COREWEBVIEW2_PERMISSION_STATE estado, ICoreWebView2SetPermissionStateCompletedHandler* h) {
  if (!origem) return E_INVALIDARG;
  registrar({{"tipo", "definirPermissao"}, {"origem", utf8(origem)}, {"permissao", static_cast<int>(tipo)},
             {"estado", static_cast<int>(estado)}});
  if (h) h->lpVtbl->AddRef(h);
  adiar([h, chave = std::make_pair(utf8(origem), static_cast<int>(tipo)), estado] {
    if (estado == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) salvas.erase(chave);
    else salvas[chave] = static_cast<int>(estado);
    gravarSalvas();
    if (h) {
      h->lpVtbl->Invoke(h, S_OK);
      h->lpVtbl->Release(h);
    }
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE pfQi(ICoreWebView2Profile4* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2Profile, &IID_ICoreWebView2Profile2, &IID_ICoreWebView2Profile3})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2Profile4Vtbl vtPerfil = [] {
  auto v = vtabela<ICoreWebView2Profile4Vtbl>();
  BASICO(v, ICoreWebView2Profile4);
  v.QueryInterface = pfQi;
  v.GetNonDefaultPermissionSettings = pfLer;
  v.SetPermissionState = pfDefinir;
  return v;
}();

// ---- The web view --------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE vGetSettings(ICoreWebView2* self, ICoreWebView2Settings** s) {
  auto* a = new ajustesVista{};
  nascer(a->o, &vtAjustes, IID_ICoreWebView2Settings);
  a->popup = de(self).popup;
  *s = &a->o.base;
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
HRESULT STDMETHODCALLTYPE vAddScript(ICoreWebView2* self, LPCWSTR script,
                                     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
  const std::wstring id = std::to_wstring(++de(self).proximoScript);
  de(self).scripts[id] = script;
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
HRESULT STDMETHODCALLTYPE vRemoveScript(ICoreWebView2* self, LPCWSTR id) {
  de(self).scripts.erase(id);
  registrar({{"tipo", "remover"}, {"id", utf8(id)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vExecuteScript(ICoreWebView2*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
  retomar("retomadaAutomatica");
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
  retomar("retomadaAutomatica");
  registrar({{"tipo", "resposta"}, {"texto", utf8(texto)}, {"documento", utf8(e.fonte)}});
  adiar([t = utf8(texto), numero = pagina.numero] { entregar(t, numero); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vPostJson(ICoreWebView2*, LPCWSTR texto) {
  retomar("retomadaAutomatica");
  registrar({{"tipo", "respostaJson"}, {"texto", utf8(texto)}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vAddMessage(ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* h,
                                      EventRegistrationToken* t) {
  return assinar(de(self).mensagens, h, t, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE vRemoveMessage(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).mensagens, t, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE vAddFailed(ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) {
  return assinar(de(self).falhas, h, t, "ProcessFailed");
}
HRESULT STDMETHODCALLTYPE vRemoveFailed(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).falhas, t, "ProcessFailed");
}
HRESULT STDMETHODCALLTYPE vAddNavigation(ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(de(self).navegacoes, h, t, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE vRemoveNavigation(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).navegacoes, t, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE vAddNewWindow(ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* h,
                                        EventRegistrationToken* t) {
  return assinar(de(self).janelasNovas, h, t, "NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE vRemoveNewWindow(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).janelasNovas, t, "NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE vAddPermission(ICoreWebView2* self, ICoreWebView2PermissionRequestedEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(de(self).permissoes, h, t, "PermissionRequested");
}
HRESULT STDMETHODCALLTYPE vRemovePermission(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).permissoes, t, "PermissionRequested");
}
HRESULT STDMETHODCALLTYPE vAddFullScreen(ICoreWebView2* self, ICoreWebView2ContainsFullScreenElementChangedEventHandler* h,
                                         EventRegistrationToken* t) {
  return assinar(de(self).telaCheia, h, t, "ContainsFullScreenElementChanged");
}
HRESULT STDMETHODCALLTYPE vRemoveFullScreen(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).telaCheia, t, "ContainsFullScreenElementChanged");
}
HRESULT STDMETHODCALLTYPE vAddFecharJanela(ICoreWebView2* self, ICoreWebView2WindowCloseRequestedEventHandler* h,
                                           EventRegistrationToken* t) {
  return assinar(de(self).fecharJanela, h, t, "WindowCloseRequested");
}
HRESULT STDMETHODCALLTYPE vRemoveFecharJanela(ICoreWebView2* self, EventRegistrationToken t) {
  return desassinar(de(self).fecharJanela, t, "WindowCloseRequested");
}
HRESULT STDMETHODCALLTYPE vFullScreen(ICoreWebView2*, BOOL* v) {
  *v = e.elementoTelaCheia;
  return S_OK;
}
// Resumes a suspended view; `como` says who did it.
void retomar(const char* como) {
  if (!e.suspensa) return;
  e.suspensa = false;
  e.memoriaBaixa = false;
  registrar({{"tipo", como}});
}
HRESULT STDMETHODCALLTYPE vTrySuspend(ICoreWebView2_19*, ICoreWebView2TrySuspendCompletedHandler* h) {
  registrar({{"tipo", "suspender"}, {"visivel", e.visivel}});
  if (e.visivel) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (!h) return E_POINTER;
  h->lpVtbl->AddRef(h);
  adiar([h] {
    // Shown again before the request went through: nothing to suspend.
    const BOOL ok = !tem("sem-suspensao") && !e.visivel;
    if (ok) {
      e.suspensa = true;
      e.memoriaBaixa = true;
      registrar({{"tipo", "suspensa"}});
    }
    h->lpVtbl->Invoke(h, S_OK, ok);
    h->lpVtbl->Release(h);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vResume(ICoreWebView2_19*) {
  registrar({{"tipo", "retomar"}, {"suspensa", e.suspensa}});
  retomar("retomada");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vIsSuspended(ICoreWebView2_19*, BOOL* v) {
  if (!v) return E_POINTER;
  *v = e.suspensa;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vPutNivel(ICoreWebView2_19*, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL n) {
  const bool baixo = n == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW;
  registrar({{"tipo", "nivelMemoria"}, {"baixo", baixo}, {"ignorado", e.suspensa}});
  if (!e.suspensa) e.memoriaBaixa = baixo;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE vGetNivel(ICoreWebView2_19*, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* n) {
  if (!n) return E_POINTER;
  *n = e.memoriaBaixa ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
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
  v.add_WindowCloseRequested = vAddFecharJanela;
  v.remove_WindowCloseRequested = vRemoveFecharJanela;
  return v;
}();

// The view answers for its later interfaces up to ICoreWebView2_13 (each extends the one before), of
// which it implements get_Profile.
HRESULT STDMETHODCALLTYPE v13Perfil(ICoreWebView2_13*, ICoreWebView2Profile** v) {
  if (!v) return E_POINTER;
  *v = reinterpret_cast<ICoreWebView2Profile*>(novo<ICoreWebView2Profile4>(&vtPerfil, IID_ICoreWebView2Profile4));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE v13Qi(ICoreWebView2_13* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                       &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                       &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
                       &IID_ICoreWebView2_13})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2_13Vtbl vtVista13 = [] {
  auto v = vtabela<ICoreWebView2_13Vtbl>();
  std::memcpy(static_cast<void*>(&v), &vtVista, sizeof vtVista);
  v.QueryInterface = v13Qi;
  v.get_Profile = v13Perfil;
  return v;
}();

// The view answers for its later interfaces too (each extends the one before): the first interface's
// methods in the same slots, and the suspension and memory target of _3 and _19.
HRESULT STDMETHODCALLTYPE vQi(ICoreWebView2* self, REFIID riid, void** saida) {
  for (const IID* i : {&IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4, &IID_ICoreWebView2_5,
                       &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9,
                       &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
                       &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
                       &IID_ICoreWebView2_18, &IID_ICoreWebView2_19})
    if (IsEqualIID(riid, *i)) {
      addRef(self);
      *saida = self;
      return S_OK;
    }
  return qi(self, riid, saida);
}
const ICoreWebView2_19Vtbl vtVista19 = [] {
  auto v = vtabela<ICoreWebView2_19Vtbl>();
  std::memcpy(static_cast<void*>(&v), &vtVista13, sizeof vtVista13);  // _13's profile too
  v.QueryInterface = reinterpret_cast<decltype(v.QueryInterface)>(&vQi);
  v.TrySuspend = vTrySuspend;
  v.Resume = vResume;
  v.get_IsSuspended = vIsSuspended;
  v.put_MemoryUsageTargetLevel = vPutNivel;
  v.get_MemoryUsageTargetLevel = vGetNivel;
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

HRESULT STDMETHODCALLTYPE cPutBounds(ICoreWebView2Controller4* self, RECT r) {
  registrar({{"tipo", "limites"}, {"largura", r.right - r.left}, {"altura", r.bottom - r.top}, {"x", r.left}, {"y", r.top},
             {"popup", de(self).popup}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cPutVisible(ICoreWebView2Controller4*, BOOL v) {
  registrar({{"tipo", "visivel"}, {"valor", v != FALSE}, {"minimizada", IsIconic(e.pai) != 0}});
  e.visivel = v != FALSE;
  if (e.visivel) retomar("retomadaAoMostrar");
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
  estado& d = de(self);
  registrar({{"tipo", "fecharControlador"}, {"popup", d.popup}});
  if (c->dono) controladorFechou(std::exchange(c->dono, nullptr));
  if (d.controlador == self) {
    d.soltarTudo();
    d.controlador = nullptr;
    if (!d.popup) {
      pagina = paginaAtual{};  // the page is gone: what was posted to it is dropped
      pagina.numero = ++documentosVistos;
    }
  }
  return S_OK;
}
void fimControlador(void* p) {
  auto* c = static_cast<controlador*>(p);
  cClose(&c->o.base);
  if (popup && popup->vista == c->vista) delete std::exchange(popup, nullptr);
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
HRESULT STDMETHODCALLTYPE cAddTecla(ICoreWebView2Controller4* self, ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                    EventRegistrationToken* t) {
  return assinar(de(self).teclas, h, t, "AcceleratorKeyPressed");
}
HRESULT STDMETHODCALLTYPE cRemoveTecla(ICoreWebView2Controller4* self, EventRegistrationToken t) {
  return desassinar(de(self).teclas, t, "AcceleratorKeyPressed");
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

// The colour of the first frame the runtime's child window paints, before any API call can reach it:
// WEBVIEW2_DEFAULT_BACKGROUND_COLOR as the runtime reads it (hexadecimal AARRGGBB, "0x" allowed; fewer
// than eight digits leave the alpha at 0, a transparent colour), else white.
json primeiroQuadro() {
  std::wstring v = ambiente(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  if (v.starts_with(L"0x") || v.starts_with(L"0X")) v = v.substr(2);
  unsigned long cor = 0xFFFFFFFFul;
  wchar_t* fim = nullptr;
  if (!v.empty() && v.size() <= 8) {
    const unsigned long lida = std::wcstoul(v.c_str(), &fim, 16);
    if (fim && *fim == L'\0') cor = lida;
  }
  return {{"tipo", "primeiroQuadro"}, {"alfa", cor >> 24}, {"cor", cor & 0xFFFFFFul}};
}

HRESULT STDMETHODCALLTYPE aCreateController(ICoreWebView2Environment5* self, HWND pai,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  auto* amb = reinterpret_cast<ambienteCriado*>(self);
  const bool doPopup = e.controlador != nullptr && e.entregue && !popup;
  if (!doPopup) {
    if (e.controlador) e.soltarTudo();  // a controller the host never closed: its handlers go with it
    e = estado{};
    pagina = paginaAtual{};  // no document yet: what was posted to an earlier view is dropped
    pagina.numero = ++documentosVistos;
  } else {
    popup = new estado{};
    popup->popup = true;
  }
  estado& d = doPopup ? *popup : e;
  d.pai = pai;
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
  r["popup"] = doPopup;
  registrar(r);
  registrar(primeiroQuadro());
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
  c->vista = novo<ICoreWebView2>(reinterpret_cast<const ICoreWebView2Vtbl*>(&vtVista19), IID_ICoreWebView2);
  d.controlador = &c->o.base;
  d.visivel = true;  // a new controller is visible and awake
  d.suspensa = d.memoriaBaixa = false;
  d.vista = c->vista;
  h->lpVtbl->AddRef(h);
  navegador* n = amb->n;
  adiar([h, c, falha, n] {
    registrar({{"tipo", "controladorPronto"}, {"hr", static_cast<long>(falha)}});
    if (SUCCEEDED(falha)) de(&c->o.base).entregue = true;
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
  pastaPerfil = pastaUsuario ? pastaUsuario : L"";
  carregarSalvas();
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
  novoDocumento(url);
}
__declspec(dllexport) void substitutoFalharProcesso(int tipo) { falharProcesso(tipo); }
// The page's own top-level navigation (a link, a script): 1 when it goes ahead (and commits at once).
__declspec(dllexport) int substitutoNavegar(const wchar_t* url) {
  if (!comecarNavegacao(url, "pagina")) return 0;
  novoDocumento(url);
  registrar({{"tipo", "commit"}, {"url", utf8(url)}});
  return 1;
}
// The page's script calls the bound `nome` with the JSON array text `args`: the call's number in its
// document. Its reply is recorded as "liquidada" when the script takes it, else "respostaIgnorada".
__declspec(dllexport) int substitutoChamar(const wchar_t* nome, const wchar_t* args) {
  const int id = ++pagina.seq;
  pagina.pendentes[id] = utf8(nome);
  enviar(e.fonte, chamada(id, utf8(nome).c_str(), utf8(args).c_str()), true);
  return id;
}
// The player reloads the page (F5, or the page's own location.reload()): the same URL, a new document.
__declspec(dllexport) void substitutoRecarregarPagina() {
  registrar({{"tipo", "recargaDaPagina"}, {"url", utf8(e.fonte)}});
  adiar([u = e.fonte] { navegacao(u, "recarga"); });
}
// The page asks for a new window by the player's gesture: 1 when the runtime would open its pop-up.
__declspec(dllexport) int substitutoJanelaNova(const wchar_t* url) { return pedirJanelaNova(url, true) ? 1 : 0; }
// The same, by the player's gesture (`gesto` 1) or not (a timer, a loop).
__declspec(dllexport) int substitutoJanelaNovaGesto(const wchar_t* url, int gesto) {
  return pedirJanelaNova(url, gesto != 0) ? 1 : 0;
}
// A page of `url` asks for permission `tipo`: the state set at once, or -1 when the host deferred it.
__declspec(dllexport) int substitutoPermissao(const wchar_t* url, int tipo) { return pedirPermissao(url, tipo); }

// The state the profile keeps for `origem` and `tipo`, or -1 for none.
__declspec(dllexport) int substitutoPermissaoSalva(const wchar_t* origem, int tipo) {
  const auto i = salvas.find({utf8(origem), tipo});
  return i == salvas.end() ? -1 : i->second;
}
// The page's element enters (1) or leaves (0) full screen.
__declspec(dllexport) int substitutoJanelaNovaTamanho(const wchar_t* url, unsigned largura, unsigned altura) {
  return pedirJanelaNova(url, true, largura, altura) ? 1 : 0;
}
__declspec(dllexport) void substitutoFecharPopup() { fecharPopup(); }
// The pop-up's top-level window, or null when none is open.
__declspec(dllexport) HWND substitutoJanelaDoPopup() { return popup && popup->controlador ? popup->pai : nullptr; }

__declspec(dllexport) void substitutoTelaCheia(int sim) { telaCheiaDaPagina(sim != 0); }
// The player presses `vk` (held down: `repetida` 1): 1 when the host took it.
__declspec(dllexport) int substitutoTecla(unsigned vk, int repetida) { return teclar(vk, repetida != 0) ? 1 : 0; }

// A key with modifiers (1 Ctrl, 2 Shift, 4 Alt): where it ended, copied into `destino` (see teclarCom).
__declspec(dllexport) void substitutoTeclaCom(unsigned vk, int mods, char* destino, int tamanho) {
  const auto d = teclarCom(vk, mods, false);
  std::snprintf(destino, static_cast<std::size_t>(tamanho), "%s", d.c_str());
}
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
