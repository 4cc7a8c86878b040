// The web view window host on Windows (janela.hpp): one Win32 top-level window holding one WebView2
// controller with its own user data folder, the bridge's transport (web messages through
// chrome.webview; the bridge itself is ponte_pagina.cpp), the loop and the dispatch queue. The runtime
// is found and started by carregador_webview2_win32.cpp. The browser behaviour of a view is wired
// from its own files: pop-ups (popups_win32.cpp), permission and download questions
// (permissoes_win32.cpp), keys and full screen (teclas_win32.cpp), a page that stops responding
// (travamento_win32.cpp); placement is colocacao_win32.cpp, over the screen's scaling in tela_win32.cpp,
// and the first frame's colour is primeiro_quadro_win32.cpp.
//
// The process is per-monitor aware of screen scaling: sizes given in pixels at 96 dots per inch are
// scaled by the monitor's factor, so a window stays sharp and its frame never grows past the screen
// the system reports. Downloads keep WebView2's own handling, which already saves into the player's
// Downloads folder under a name that replaces nothing and shows where in its download panel.
#include "janela.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "carregador_webview2_win32.hpp"
#include "colocacao_win32.hpp"
#include "com_win32.hpp"
#include "despacho_win32.hpp"
#include "dono_thread.hpp"
#include "inscricao_win32.hpp"
#include "mensagens_ponte.hpp"
#include "moldura_win32.hpp"
#include "opcoes_ambiente_win32.hpp"
#include "permissoes_win32.hpp"
#include "ponte_pagina.hpp"
#include "popups_win32.hpp"
#include "primeiro_quadro_win32.hpp"
#include "proxy_ambiente.hpp"
#include "proxy_navegador.hpp"
#include "recolhimento_win32.hpp"
#include "reinicio.hpp"
#include "sistema/texto_win32.hpp"
#include "tela_win32.hpp"
#include "teclas_win32.hpp"
#include "travamento_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

namespace {

constexpr const wchar_t* classeJanela = L"BrasaforteJanela";

LRESULT CALLBACK procedimento(HWND h, UINT msg, WPARAM wp, LPARAM lp);

bool registrarClasse() {
  static const bool registrada = registrarClasseComIcone(classeJanela, procedimento);
  return registrada;
}

bool mesmaOrigem(std::wstring_view url, const origem& permitida) {
  const auto o = origemDe(estreito(url));
  return o && *o == permitida;
}

// Another browser holds the profile folder with other options (language, arguments, a newer runtime
// after a background update). The runtime documents that this lasts as long as that browser lives.
bool perfilOcupado(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE); }

// The runtime's own failures that pass: a start that was cut short, a start that took too long, and,
// only while a folder changes hands after a self-update, the browser of the launcher going away.
bool falhaPassageira(HRESULT hr, bool passagem) {
  return hr == E_ABORT || hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT) || (passagem && perfilOcupado(hr));
}

// The runtime is not there after all (its executable missing from its folder): the missing-runtime box.
bool semRuntime(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// The page script's lines for this transport: calls go out as web messages, replies come back as the
// host's web messages to the document.
constexpr const char* canalPagina =
    "var canal = window.chrome && window.chrome.webview;\n"
    "if (!canal) return;\n"
    "canal.addEventListener('message', function (e) { receber(e.data); });\n"
    "function enviar(texto) { canal.postMessage(texto); }\n";

// Pauses between tries of a start that failed in passing: five tries over about four seconds.
constexpr DWORD pausasInicio[] = {250, 500, 1000, 2000};

// A render process that keeps dying on its page is not reloaded in a loop: at most once in this long.
constexpr ULONGLONG intervaloRecarga = 10000;  // ms

}  // namespace

struct janela::impl final : transportePonte {
  [[no_unique_address]] donoThread dono;  // the thread that made the window (dono_thread.hpp)
  apartamentoCom com;  // first: every COM pointer below is released before the apartment ends
  std::optional<origem> permitida;
  HWND hwnd = nullptr;
  std::shared_ptr<filaDespacho> fila;
  std::atomic<bool> terminado = false;
  limitesJanela limites;
  pincel fundo;                 // the background colour, behind the web view until it paints
  std::optional<std::uint32_t> corFundo;
  bool enxuta = false;
  telaCheia cheia;              // full screen of the game window (the page's element, or F11)
  ULONGLONG ultimaRecarga = 0;  // GetTickCount64 of the last reload after a render process died
  // The player's answers to the game window's questions, for the window's life.
  std::shared_ptr<respostasPermissao> respostas = std::make_shared<respostasPermissao>();

  // Set on the window's thread by the runtime's completion handlers; `vivo` tells them the window is
  // still there (a handler may run after a failed start gave the window up).
  std::shared_ptr<bool> vivo = std::make_shared<bool>(true);
  bool iniciando = true;
  HRESULT falhaInicio = S_OK;
  comPtr<ICoreWebView2Environment> ambiente;
  comPtr<ICoreWebView2Controller> controlador;
  comPtr<ICoreWebView2> vista;
  // What is wired on the view; released before the view and its controller.
  inscricao sinalMensagem, sinalFalha, sinalNavegacao;
  std::unique_ptr<popupsVista> popups;
  std::unique_ptr<permissoesVista> permissoes;
  std::unique_ptr<teclasVista> teclas;
  std::unique_ptr<paginaTravada> travada;
  std::unique_ptr<recolhimentoVista> recolhimento;  // a lean window's stepping aside while minimised
  std::wstring pedidaPeloHost;  // the URL `navegar` asked for, which confinement lets through once

  std::unique_ptr<pontePagina> ponte;  // only with an allowed origin
  std::wstring idScript;              // the document-created script now installed
  std::string scriptAtual;            // its text, installed again with a web view started again
  std::wstring paginaAtual;           // the last URL `navegar` asked for

  // What a start needs, kept to start the web view again after a hand-over that was undone.
  runtimeCarregado runtime;
  std::filesystem::path perfil;
  comPtr<ICoreWebView2EnvironmentOptions> opcoes;
  faltaVista falta = faltaVista::nenhuma;

  ~impl() override;
  void controladorPronto(HRESULT hr, ICoreWebView2Controller* c);
  HRESULT receber(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT confinar();
  HRESULT navegarComoNavegador();

  // The bridge's transport.
  std::string documentoAtual() const override;
  resultado<> instalar(const std::string& script) override;
  void responder(const destinoResposta& d, const resposta& r) override;
  template <class Feito>
  void esperar(Feito feito);
  template <class Feito>
  void pausar(DWORD ms, Feito feito);
  void pausar(DWORD ms) {
    pausar(ms, [] { return false; });
  }
  void tentarIniciar();
  void iniciarComTentativas(bool passagem);
  bool soltar(DWORD ms);
  void retomar();
  void controladorDescartado();
};

janela::impl::~impl() {
  *vivo = false;
  if (fila) fila->fechar();  // queued work may refer to this window
  ponte.reset();              // a call still running is left to end alone; its reply is dropped
  respostas.reset();          // unanswered requests: the runtime takes them as not granted
  controladorDescartado();
  if (hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

namespace {

LRESULT CALLBACK procedimento(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<janela::impl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!p) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case mensagemDespacho:
      p->fila->drenar();
      return 0;
    case WM_SIZE:
      if (p->recolhimento) {
        // The launcher's page steps aside while minimised (recolhimento_win32.hpp).
        if (wp == SIZE_MINIMIZED) {
          p->recolhimento->recolher();
        } else {
          p->recolhimento->restaurar();
          cobrirAreaCliente(h, p->controlador.get());
        }
      } else {
        seguirTamanho(h, p->controlador.get(), wp);
      }
      return 0;
    case WM_ERASEBKGND:
      return pintarFundo(h, wp, p->fundo.get());
    case WM_DPICHANGED:
      // Moved to a monitor of another scale.
      seguirEscala(h, *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_MOVE:
      avisarMovimento(p->controlador.get());
      return 0;
    case WM_ACTIVATE:
      focarAoAtivar(p->controlador.get(), wp);
      return 0;
    case WM_GETMINMAXINFO:
      p->limites.aplicar(h, reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
    case WM_CLOSE:
      // The close box ends the loop; the window only disappears, so that work still queued finds it.
      // A close sent from another thread or process (End task, Restart Manager) is handled inside
      // GetMessageW without making it return: the posted wake-up does.
      ShowWindow(h, SW_HIDE);
      p->terminado = true;
      PostMessageW(h, WM_NULL, 0, 0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Pumps this thread's messages until `feito()` holds after a completion handler ran (or the window is
// closed, or the loop is told to end). The runtime calls its handlers only from this thread's loop.
// A try that failed half-way leaves nothing behind for the next one.
void janela::impl::controladorDescartado() {
  recolhimento.reset();
  travada.reset();
  teclas.reset();
  permissoes.reset();
  popups.reset();
  sinalFalha.soltar();
  sinalMensagem.soltar();
  sinalNavegacao.soltar();
  vista.reset();
  if (controlador) controlador->Close();
  controlador.reset();
  ambiente.reset();
}

template <class Feito>
void janela::impl::esperar(Feito feito) {
  MSG m;
  while (!feito() && !terminado) {
    if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
      terminado = true;
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void janela::impl::controladorPronto(HRESULT hr, ICoreWebView2Controller* c) {
  iniciando = false;
  if (FAILED(hr) || !c) {
    falhaInicio = FAILED(hr) ? hr : E_FAIL;
    return;
  }
  controlador = comPtr<ICoreWebView2Controller>::compartilhar(c);
  comPtr<ICoreWebView2Settings> ajustes;
  // No developer tools and no default context menu (janela.hpp).
  if (FAILED(hr = controlador->get_CoreWebView2(vista.receber())) || !vista ||
      FAILED(hr = vista->get_Settings(ajustes.receber())) || !ajustes ||
      FAILED(hr = ajustes->put_AreDevToolsEnabled(FALSE)) ||
      FAILED(hr = ajustes->put_AreDefaultContextMenusEnabled(FALSE))) {
    falhaInicio = FAILED(hr) ? hr : E_FAIL;
    return;
  }
  if (corFundo) {
    comPtr<ICoreWebView2Controller2> c2;
    if (SUCCEEDED(controlador->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(c2.receber()))) &&
        c2)
      c2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, static_cast<BYTE>(*corFundo >> 16),
                                                        static_cast<BYTE>(*corFundo >> 8), static_cast<BYTE>(*corFundo)});
  }
  // A browser process that dies leaves a window the player cannot use: end, without a message. A page's
  // render process that dies is replaced by the runtime, which shows its error page there: load the
  // page again. One that hangs is reported every few seconds: the player chooses (travamento_win32).
  // Other processes (GPU, utilities, a frame's renderer) are restarted by the runtime itself.
  travada = std::make_unique<paginaTravada>(hwnd, fila, vista.get());
  auto falhou = retorno<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler,
      [this, vivo = vivo](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
        if (!args || FAILED(args->get_ProcessFailedKind(&tipo))) return S_OK;
        if (tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) std::_Exit(1);
        if (!*vivo || !vista || !travada) return S_OK;
        if (tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) travada->relatar();
        if (tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
          travada->recomecar();
          const ULONGLONG agora = GetTickCount64();
          if (ultimaRecarga == 0 || agora - ultimaRecarga >= intervaloRecarga) {
            ultimaRecarga = agora;
            vista->Reload();
          }
        }
        return S_OK;
      });
  if (FAILED(hr = sinalFalha.ligar(vista.get(), &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                                   falhou.get()))) {
    falhaInicio = hr;
    return;
  }
  if (permitida) {
    auto recebido = retorno<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this, vivo = vivo](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
          return *vivo ? receber(args) : S_OK;
        });
    if (FAILED(hr = sinalMensagem.ligar(vista.get(), &ICoreWebView2::add_WebMessageReceived,
                                        &ICoreWebView2::remove_WebMessageReceived, recebido.get()))) {
      falhaInicio = hr;
      return;
    }
    if (FAILED(hr = confinar())) {
      falhaInicio = hr;
      return;
    }
  } else if (FAILED(hr = navegarComoNavegador())) {
    falhaInicio = hr;
    return;
  }
  if (enxuta) {
    recolhimento = std::make_unique<recolhimentoVista>(controlador.get(), vista.get());
    if (IsIconic(hwnd)) recolhimento->recolher();
  }
  RECT r;
  GetClientRect(hwnd, &r);
  controlador->put_Bounds(r);
  if (GetActiveWindow() == hwnd)
    controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// The launcher's window shows its own origin and nothing else: a top-level navigation of its document
// to another origin (a link, a script, a form, a redirect, a dropped link) is cancelled unless `navegar`
// asked for it, and no new window opens (the page opens links through the bridge). Frames inside the
// page may load what they like; the bridge ignores them. Dropping files or links is refused where the
// runtime offers the setting; where it does not, the navigation rule still holds.
HRESULT janela::impl::confinar() {
  auto navegando = retorno<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this, vivo = vivo](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        textoCom uri;
        if (!*vivo || !args || FAILED(args->get_Uri(uri.receber()))) return S_OK;
        // The runtime reports the host's own navigation later, maybe after one of the page's: only the
        // navigation to exactly that URL uses the host's leave.
        const bool doHost = !pedidaPeloHost.empty() && uri.ver() == pedidaPeloHost;
        if (doHost) pedidaPeloHost.clear();
        if (!doHost && !mesmaOrigem(uri.ver(), *permitida)) args->put_Cancel(TRUE);
        return S_OK;
      });
  HRESULT hr = sinalNavegacao.ligar(vista.get(), &ICoreWebView2::add_NavigationStarting,
                                    &ICoreWebView2::remove_NavigationStarting, navegando.get());
  if (FAILED(hr)) return hr;
  popups = std::make_unique<popupsVista>();
  if (FAILED(hr = popups->ligar(vista.get()))) return hr;
  permissoes = std::make_unique<permissoesVista>(hwnd, fila, respostas, true);
  if (FAILED(hr = permissoes->ligar(vista.get()))) return hr;
  comPtr<ICoreWebView2Controller4> c4;
  if (SUCCEEDED(controlador->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(c4.receber()))) && c4)
    c4->put_AllowExternalDrop(FALSE);
  return S_OK;
}

// The game window browses as a browser does, with a browser's guards: pop-ups, permission and
// download questions, keys and full screen.
HRESULT janela::impl::navegarComoNavegador() {
  popups = std::make_unique<popupsVista>(origemPopup{ambiente, fila, respostas, corFundo});
  HRESULT hr = popups->ligar(vista.get());
  if (FAILED(hr)) return hr;
  permissoes = std::make_unique<permissoesVista>(hwnd, fila, respostas, false);
  if (FAILED(hr = permissoes->ligar(vista.get()))) return hr;
  teclas = std::make_unique<teclasVista>(hwnd, cheia);
  return teclas->ligar(controlador.get(), vista.get());
}

std::string janela::impl::documentoAtual() const {
  textoCom fonte;
  if (!vista || FAILED(vista->get_Source(fonte.receber()))) return {};
  return estreito(fonte.ver());
}

// A message from the page, with the document that sent it. A refused one gets no answer at all: a
// reply goes to the view's current document, which may not be the sender.
HRESULT janela::impl::receber(ICoreWebView2WebMessageReceivedEventArgs* args) {
  textoCom fonte, texto;
  if (!args || FAILED(args->get_Source(fonte.receber()))) return S_OK;
  // Not a text: not our stub's, and refused as such.
  const std::string mensagem = SUCCEEDED(args->TryGetWebMessageAsString(texto.receber())) ? estreito(texto.ver()) : "";
  (void)ponte->receber(mensagem, estreito(fonte.ver()));
  return S_OK;
}

void janela::impl::responder(const destinoResposta& d, const resposta& r) {
  if (!vista) return;  // handed over while the call ran: its document is gone
  auto enviar = [v = vista, m = largo(mensagemResposta(d.id, d.documento, r))] { v->PostWebMessageAsString(m.c_str()); };
  if (recolhimento) recolhimento->aPagina(std::move(enviar));
  else enviar();
}

// Replaces the document-created script with one that defines every bound name, and waits until the
// runtime has it: a navigation started afterwards finds the functions in place.
resultado<> janela::impl::instalar(const std::string& script) {
  scriptAtual = script;
  if (!vista) return {};  // closed while starting, or no web view: nothing will be loaded
  if (!idScript.empty()) vista->RemoveScriptToExecuteOnDocumentCreated(idScript.c_str());
  idScript.clear();
  // The outcome lives in the handler, not in this frame: a window closed during the wait ends it, and
  // the runtime's answer may come later, after this call has returned.
  struct desfecho {
    bool pronto = false;
    HRESULT hr = E_FAIL;
  };
  auto d = std::make_shared<desfecho>();
  auto feito = retorno<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [this, vivo = vivo, d](HRESULT hr, LPCWSTR id) -> HRESULT {
        d->hr = hr;
        d->pronto = true;
        if (*vivo && SUCCEEDED(hr) && id) idScript = id;
        return S_OK;
      });
  const HRESULT hr =
      vista->AddScriptToExecuteOnDocumentCreated(largo(script).c_str(), feito.get());
  if (FAILED(hr)) return falha("não foi possível ligar a página ao launcher (" + textoHresult(hr) + ")");
  esperar([d] { return d->pronto; });
  // Closed before the runtime answered: the loop has ended and nothing will be loaded.
  if (!d->pronto) return {};
  if (FAILED(d->hr)) return falha("não foi possível ligar a página ao launcher (" + textoHresult(d->hr) + ")");
  return {};
}

// Pumps this thread's messages for `ms`, or until `feito()` holds (or the window is closed, or the loop
// told to end).
template <class Feito>
void janela::impl::pausar(DWORD ms, Feito feito) {
  const ULONGLONG fim = GetTickCount64() + ms;
  MSG m;
  while (!terminado && !feito()) {
    const ULONGLONG agora = GetTickCount64();
    if (agora >= fim) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(fim - agora), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (!terminado && !feito() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        terminado = true;
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

// One try at the environment and then the controller on this window; the outcome is in `iniciando`
// (false once it is known), `falhaInicio` and `controlador`.
void janela::impl::tentarIniciar() {
  iniciando = true;
  falhaInicio = S_OK;
  ambiente.reset();
  impl* const q = this;
  auto controladorFeito = retorno<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [q, vivo = vivo](HRESULT hr, ICoreWebView2Controller* c) -> HRESULT {
        if (*vivo) q->controladorPronto(hr, c);
        return S_OK;
      });
  auto ambienteFeito = retorno<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [q, vivo = vivo, controladorFeito](HRESULT hr, ICoreWebView2Environment* e) -> HRESULT {
        if (!*vivo) return S_OK;
        if (FAILED(hr) || !e) {
          q->iniciando = false;
          q->falhaInicio = FAILED(hr) ? hr : E_FAIL;
          return S_OK;
        }
        q->ambiente = comPtr<ICoreWebView2Environment>::compartilhar(e);
        if (FAILED(hr = e->CreateCoreWebView2Controller(q->hwnd, controladorFeito.get()))) {
          q->iniciando = false;
          q->falhaInicio = hr;
        }
        return S_OK;
      });
  const HRESULT hr = runtime.entrada(true, runtime.tipo, perfil.c_str(), opcoes.get(), ambienteFeito.get());
  if (FAILED(hr)) {
    iniciando = false;
    falhaInicio = hr;
    return;
  }
  esperar([q] { return !q->iniciando; });
}

// Starts the web view, trying again after a failure that passes; the outcome is in `vista`, `falhaInicio`
// and `terminado` (closed meanwhile). `passagem`: the folder is changing hands, so a browser that still
// holds it is going away.
void janela::impl::iniciarComTentativas(bool passagem) {
  // The page's background from the first frame on; the controller's colour is set too, once it exists.
  const corPrimeiroQuadro primeiroQuadro(corFundo);
  for (std::size_t tentativa = 0;; ++tentativa) {
    tentarIniciar();
    if (iniciando || terminado) return;
    if (SUCCEEDED(falhaInicio) && vista) return;
    if (!falhaPassageira(falhaInicio, passagem) || tentativa == std::size(pausasInicio)) return;
    controladorDescartado();
    pausar(pausasInicio[tentativa]);
    if (terminado) return;
  }
}

// On the window's thread: closes the web view and waits for BrowserProcessExited, which the runtime
// raises once its browser has released everything, the user data folder included.
bool janela::impl::soltar(DWORD ms) {
  if (!ambiente) {
    controladorDescartado();
    return true;
  }
  comPtr<ICoreWebView2Environment5> e5;
  ambiente->QueryInterface(IID_ICoreWebView2Environment5, reinterpret_cast<void**>(e5.receber()));
  auto saiu = std::make_shared<bool>(false);
  EventRegistrationToken sinal{};
  bool comSinal = false;
  if (e5) {
    auto saida = retorno<ICoreWebView2BrowserProcessExitedEventHandler>(
        IID_ICoreWebView2BrowserProcessExitedEventHandler,
        [saiu](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
          *saiu = true;
          return S_OK;
        });
    comSinal = SUCCEEDED(e5->add_BrowserProcessExited(saida.get(), &sinal));
  }
  idScript.clear();  // goes with the web view
  controladorDescartado();
  if (!comSinal) return false;  // no way to know: the successor may still find the folder held
  pausar(ms, [saiu] { return *saiu; });
  e5->remove_BrowserProcessExited(sinal);
  return *saiu;
}

// On the window's thread: the web view again, as it was made, on the page last shown.
void janela::impl::retomar() {
  // Only a web view that was handed over comes back; a window that never had one stays as it is.
  if (vista || terminado || !runtime.entrada || falta != faltaVista::nenhuma) return;
  // The successor's browser, just ended, may hold the folder for a moment longer.
  iniciarComTentativas(true);
  if (terminado) return;
  if (FAILED(falhaInicio) || !vista) {
    std::fprintf(stderr, "brasaforte: o WebView2 Runtime não iniciou de novo (%s)\n", textoHresult(falhaInicio).c_str());
    std::fflush(stderr);
    controladorDescartado();
    falta = perfilOcupado(falhaInicio) ? faltaVista::perfilOcupado : faltaVista::outra;
    terminado = true;
    PostMessageW(hwnd, WM_NULL, 0, 0);
    return;
  }
  falta = faltaVista::nenhuma;
  if (!scriptAtual.empty()) (void)instalar(scriptAtual);
  if (!paginaAtual.empty() && vista) {
    pedidaPeloHost = paginaAtual;
    vista->Navigate(pedidaPeloHost.c_str());
  }
}

resultado<std::unique_ptr<janela>> janela::criar(const ajustesJanela& a) {
  declararEscala();  // before the first window: every size below is in the monitor's own pixels
  auto p = std::make_unique<impl>();
  if (FAILED(p->com.hr())) return falha("não foi possível iniciar o COM (" + textoHresult(p->com.hr()) + ")");
  if (!a.origemPermitida.empty()) {
    auto o = origemDe(a.origemPermitida);
    if (!o) return falha("origem permitida inválida: " + o.error());
    p->permitida = *o;
  }
  p->corFundo = a.corFundo;
  p->enxuta = a.enxuta;
  p->fundo = pincel(a.corFundo);
  // Without an installed runtime that loads, no window appears at all, only the launcher's error box.
  auto runtime = carregarRuntimeWebView2();
  if (!runtime) return falha(runtime.error());
  p->runtime = *runtime;
  p->perfil = a.perfil;
  if (!registrarClasse()) return falha("não foi possível registrar a janela: " + textoErroSistema(GetLastError()));

  const lugarInicial l = lugarDeInicio(a);
  p->hwnd = CreateWindowExW(0, classeJanela, largo(a.titulo).c_str(), l.estilo, l.x, l.y, l.fora.cx, l.fora.cy, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!p->hwnd) return falha("não foi possível criar a janela: " + textoErroSistema(GetLastError()));
  p->fila = std::make_shared<filaDespacho>(p->hwnd);
  if (p->permitida)
    p->ponte = std::make_unique<pontePagina>(*p->permitida, canalPagina, *p, [fila = p->fila](std::function<void()> t) {
      fila->despachar(std::move(t));
    });
  SetWindowLongPtrW(p->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p.get()));
  ShowWindow(p->hwnd, SW_SHOW);
  UpdateWindow(p->hwnd);

  // The browser takes the environment's proxies as the HTTP client does; loopback stays direct.
  p->opcoes = opcoesAmbiente(largo(argumentosProxy(proxyAmbiente())));
  p->iniciarComTentativas(aguardandoConfirmacao());
  // Closed while the web view was still starting: the loop has ended; the launcher simply exits.
  if (!p->iniciando && !p->terminado && (FAILED(p->falhaInicio) || !p->vista)) {
    if (semRuntime(p->falhaInicio))
      return falha("o Microsoft Edge WebView2 Runtime não está instalado (" + textoHresult(p->falhaInicio) + ")");
    // The window stays, without a web view: the launcher decides what follows.
    std::fprintf(stderr, "brasaforte: o WebView2 Runtime não iniciou (%s)\n", textoHresult(p->falhaInicio).c_str());
    std::fflush(stderr);
    p->controladorDescartado();
    p->falta = perfilOcupado(p->falhaInicio) ? faltaVista::perfilOcupado : faltaVista::outra;
  }
  // The game's page finds no answer of an earlier run in the profile: the player is asked again.
  if (!p->permitida && p->vista && !p->terminado) {
    auto pronto = std::make_shared<bool>(false);
    if (SUCCEEDED(esquecerRespostasSalvas(p->vista.get(), [pronto] { *pronto = true; })))
      p->esperar([pronto] { return *pronto; });
  }
  return std::unique_ptr<janela>(new janela(std::move(p)));
}

janela::janela(std::unique_ptr<impl> p) : p_(std::move(p)) {}
janela::~janela() { p_->dono.verificar("janela::~janela"); }

void janela::tamanho(int largura, int altura, restricao r) {
  p_->dono.verificar("janela::tamanho");
  if (p_->cheia.ativa) p_->cheia.sair(p_->hwnd);
  redimensionar(p_->hwnd, largura, altura, r, p_->limites);
}

resultado<> janela::vincular(const std::string& nome, operacao op, const std::string& fila) {
  p_->dono.verificar("janela::vincular");
  return vincularNaPonte(p_->ponte.get(), nome, std::move(op), fila);
}

void janela::navegar(const std::string& url) {
  p_->dono.verificar("janela::navegar");
  p_->paginaAtual = largo(url);
  if (!p_->vista) return;
  p_->pedidaPeloHost = p_->paginaAtual;
  p_->vista->Navigate(p_->pedidaPeloHost.c_str());
}

bool janela::motorInstalado() { return runtimeWebView2Instalado(); }

faltaVista janela::semVista() const { return p_->falta; }

bool janela::soltarNavegador(std::chrono::milliseconds limite) {
  auto feito = std::make_shared<std::promise<bool>>();
  auto futuro = feito->get_future();
  const auto ms = static_cast<DWORD>(std::max<std::int64_t>(0, limite.count()));
  impl* const p = p_.get();
  p->fila->despachar([p, feito, ms] { feito->set_value(p->soltar(ms)); });
  // A window closed meanwhile drops the work: the wait ends with its own limit and a margin.
  if (futuro.wait_for(limite + std::chrono::seconds(5)) != std::future_status::ready) return false;
  return futuro.get();
}

void janela::retomarNavegador() {
  impl* const p = p_.get();
  p->fila->despachar([p] { p->retomar(); });
}

void janela::rodar() {
  p_->dono.verificar("janela::rodar");
  // Each `terminar` (or the close box) ends one run, also one that has not started yet.
  MSG m;
  while (!p_->terminado.exchange(false)) {
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for an outer loop, if any
      return;
    }
    if (r < 0) return;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    p_->fila->drenar();  // in case a wake-up could not be posted
  }
}

void janela::despachar(std::function<void()> trabalho) { p_->fila->despachar(std::move(trabalho)); }

void janela::avaliar(const std::string& script) {
  p_->dono.verificar("janela::avaliar");
  if (!p_->vista) return;
  auto enviar = [v = p_->vista, s = largo(script)] { v->ExecuteScript(s.c_str(), nullptr); };
  if (p_->recolhimento) p_->recolhimento->aPagina(std::move(enviar));
  else enviar();
}

void janela::terminar() {
  p_->terminado = true;
  PostMessageW(p_->hwnd, WM_NULL, 0, 0);  // a loop blocked waiting for messages sees the flag
}

void janela::destruir() {
  p_->dono.verificar("janela::destruir");
  ShowWindow(p_->hwnd, SW_HIDE);
  terminar();
}

}  // namespace brasaforte
