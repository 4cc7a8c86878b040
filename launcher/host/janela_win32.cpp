// The web view window host on Windows (janela.hpp): one Win32 top-level window holding one WebView2
// controller with its own user data folder, the bridge's message channel, the loop and the dispatch
// queue. The runtime is found and started by carregador_webview2_win32.cpp.
//
// The process declares no awareness of screen scaling (no manifest, no call): sizes are pixels at 96
// dots per inch, and on scaled screens the system enlarges the whole window. Downloads keep WebView2's
// own handling, which already saves into the player's Downloads folder under a name that replaces
// nothing and shows where in its download panel.
#include "janela.hpp"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "carregador_webview2_win32.hpp"
#include "com_win32.hpp"
#include "despacho_win32.hpp"
#include "opcoes_ambiente_win32.hpp"
#include "mensagens_ponte.hpp"
#include "proxy_ambiente.hpp"
#include "proxy_navegador.hpp"
#include "texto_win32.hpp"
#include "trabalhador.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

namespace {

constexpr const wchar_t* classeJanela = L"BrasaforteJanela";
constexpr int recursoIcone = 1;

LRESULT CALLBACK procedimento(HWND h, UINT msg, WPARAM wp, LPARAM lp);

bool registrarClasse() {
  static const bool registrada = [] {
    const HINSTANCE instancia = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedimento;
    c.hInstance = instancia;
    // Shared icons belong to the system: nothing to free. An executable without icon 1 gets the default.
    c.hIcon = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(recursoIcone), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    c.hIconSm = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(recursoIcone), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    c.hCursor = static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */, IMAGE_CURSOR, 0, 0,
                                                LR_SHARED | LR_DEFAULTSIZE));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = classeJanela;
    return RegisterClassExW(&c) != 0;
  }();
  return registrada;
}

bool mesmaOrigem(std::wstring_view url, const origem& permitida) {
  const auto o = origemDe(estreito(url));
  return o && *o == permitida;
}

}  // namespace

struct janela::impl {
  apartamentoCom com;  // first: every COM pointer below is released before the apartment ends
  std::optional<origem> permitida;
  bool focoSegueAtivacao = true;
  HWND hwnd = nullptr;
  std::shared_ptr<filaDespacho> fila;
  std::atomic<bool> terminado = false;
  // Bounds of the outer window for restricao::minima / maxima (0: none).
  SIZE minimo{}, maximo{};

  // Set on the window's thread by the runtime's completion handlers; `vivo` tells them the window is
  // still there (a handler may run after a failed start gave the window up).
  std::shared_ptr<bool> vivo = std::make_shared<bool>(true);
  bool iniciando = true;
  HRESULT falhaInicio = S_OK;
  comPtr<ICoreWebView2Environment> ambiente;
  comPtr<ICoreWebView2Controller> controlador;
  comPtr<ICoreWebView2> vista;
  EventRegistrationToken sinalMensagem{}, sinalFalha{}, sinalNavegacao{}, sinalJanelaNova{};
  bool comSinalMensagem = false, comSinalFalha = false, comSinalNavegacao = false, comSinalJanelaNova = false;
  std::wstring pedidaPeloHost;  // the URL `navegar` asked for, which confinement lets through once

  // Bridge state, window's thread only.
  struct ligada {
    std::shared_ptr<const operacao> op;
    std::string fila;  // the worker queue its calls wait in
  };
  std::map<std::string, ligada> operacoes;
  std::vector<std::string> nomes;  // in binding order
  std::wstring idScript;           // the document-created script now installed
  std::unique_ptr<filasTrabalho> trabalhadores = std::make_unique<filasTrabalho>();

  ~impl();
  void controladorPronto(HRESULT hr, ICoreWebView2Controller* c, bool modoDesenvolvedor);
  HRESULT receber(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT confinar();
  void responder(std::uint64_t id, const resposta& r);
  bool topoPermitido() const;
  resultado<> instalarScript();
  template <class Feito>
  void esperar(Feito feito);
};

janela::impl::~impl() {
  *vivo = false;
  if (fila) fila->fechar();  // queued work may refer to this window
  trabalhadores.reset();      // a call still running is left to end alone; its reply is dropped
  if (vista) {
    if (comSinalMensagem) vista->remove_WebMessageReceived(sinalMensagem);
    if (comSinalFalha) vista->remove_ProcessFailed(sinalFalha);
    if (comSinalNavegacao) vista->remove_NavigationStarting(sinalNavegacao);
    if (comSinalJanelaNova) vista->remove_NewWindowRequested(sinalJanelaNova);
  }
  vista.reset();
  if (controlador) controlador->Close();
  controlador.reset();
  ambiente.reset();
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
      if (p->controlador && wp != SIZE_MINIMIZED) {
        RECT r;
        GetClientRect(h, &r);
        p->controlador->put_Bounds(r);
      }
      return 0;
    case WM_MOVE:
      // Pop-ups of the page (menus, selects) are placed from the window's position.
      if (p->controlador) p->controlador->NotifyParentWindowPositionChanged();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && p->focoSegueAtivacao && p->controlador)
        p->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (p->minimo.cx > 0) mm->ptMinTrackSize = {p->minimo.cx, p->minimo.cy};
      if (p->maximo.cx > 0) mm->ptMaxTrackSize = {p->maximo.cx, p->maximo.cy};
      return 0;
    }
    case WM_CLOSE:
      // The close box ends the loop; the window only disappears, so that work still queued finds it.
      ShowWindow(h, SW_HIDE);
      p->terminado = true;
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Pumps this thread's messages until `feito()` holds after a completion handler ran (or the window is
// closed, or the loop is told to end). The runtime calls its handlers only from this thread's loop.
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

void janela::impl::controladorPronto(HRESULT hr, ICoreWebView2Controller* c, bool modoDesenvolvedor) {
  iniciando = false;
  if (FAILED(hr) || !c) {
    falhaInicio = FAILED(hr) ? hr : E_FAIL;
    return;
  }
  controlador = comPtr<ICoreWebView2Controller>::compartilhar(c);
  comPtr<ICoreWebView2Settings> ajustes;
  if (FAILED(hr = controlador->get_CoreWebView2(vista.receber())) || !vista ||
      FAILED(hr = vista->get_Settings(ajustes.receber())) || !ajustes ||
      FAILED(hr = ajustes->put_AreDevToolsEnabled(modoDesenvolvedor)) ||
      FAILED(hr = ajustes->put_AreDefaultContextMenusEnabled(modoDesenvolvedor))) {
    falhaInicio = FAILED(hr) ? hr : E_FAIL;
    return;
  }
  // A browser or page process that dies leaves a window the player cannot use: end, without a message.
  // Other processes (GPU, utilities, a frame's renderer) are restarted by the runtime itself.
  auto falhou = retorno<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler,
      [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
        if (args && SUCCEEDED(args->get_ProcessFailedKind(&tipo)) &&
            (tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
             tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED))
          std::_Exit(1);
        return S_OK;
      });
  if (FAILED(hr = vista->add_ProcessFailed(falhou.get(), &sinalFalha))) {
    falhaInicio = hr;
    return;
  }
  comSinalFalha = true;
  if (permitida) {
    auto recebido = retorno<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this, vivo = vivo](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
          return *vivo ? receber(args) : S_OK;
        });
    if (FAILED(hr = vista->add_WebMessageReceived(recebido.get(), &sinalMensagem))) {
      falhaInicio = hr;
      return;
    }
    comSinalMensagem = true;
    if (FAILED(hr = confinar())) {
      falhaInicio = hr;
      return;
    }
  }
  RECT r;
  GetClientRect(hwnd, &r);
  controlador->put_Bounds(r);
  if (focoSegueAtivacao && GetActiveWindow() == hwnd)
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
        const bool doHost = !pedidaPeloHost.empty() && uri.ver() == pedidaPeloHost;
        pedidaPeloHost.clear();
        if (!doHost && !mesmaOrigem(uri.ver(), *permitida)) args->put_Cancel(TRUE);
        return S_OK;
      });
  HRESULT hr = vista->add_NavigationStarting(navegando.get(), &sinalNavegacao);
  if (FAILED(hr)) return hr;
  comSinalNavegacao = true;
  auto janelaNova = retorno<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        if (args) args->put_Handled(TRUE);  // handled, with no window given: nothing opens
        return S_OK;
      });
  if (FAILED(hr = vista->add_NewWindowRequested(janelaNova.get(), &sinalJanelaNova))) return hr;
  comSinalJanelaNova = true;
  comPtr<ICoreWebView2Controller4> c4;
  if (SUCCEEDED(controlador->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(c4.receber()))) && c4)
    c4->put_AllowExternalDrop(FALSE);
  return S_OK;
}

bool janela::impl::topoPermitido() const {
  textoCom fonte;
  return permitida && vista && SUCCEEDED(vista->get_Source(fonte.receber())) && mesmaOrigem(fonte.ver(), *permitida);
}

// A message from the page: only the launcher's top-level document may call, and only when it is the
// view's current document. Anything else gets no answer at all.
HRESULT janela::impl::receber(ICoreWebView2WebMessageReceivedEventArgs* args) {
  textoCom fonte, texto;
  if (!args || FAILED(args->get_Source(fonte.receber())) || !mesmaOrigem(fonte.ver(), *permitida) ||
      !topoPermitido())
    return S_OK;
  if (FAILED(args->TryGetWebMessageAsString(texto.receber()))) return S_OK;  // not a text: not our stub's
  auto c = lerChamada(estreito(texto.ver()));
  if (!c) return S_OK;  // without an id there is nothing to answer
  const auto op = operacoes.find(c->nome);
  if (op == operacoes.end()) {
    responder(c->id, resposta::erro("operação desconhecida"));
    return S_OK;
  }
  // The task may outlive the window: it holds the operation and the queue, and reaches the window only
  // through work on that queue, which is dropped once the window is gone.
  trabalhadores->enfileirar(op->second.fila, [this, id = c->id, op = op->second.op, args = std::move(c->args),
                                              fila = fila] {
    resposta r;
    try {
      r = (*op)(args);
    } catch (const std::exception& e) {
      r = resposta::erro(e.what());
    } catch (...) {
      r = resposta::erro("falha interna");
    }
    fila->despachar([this, id, r = std::move(r)] { responder(id, r); });
  });
  return S_OK;
}

void janela::impl::responder(std::uint64_t id, const resposta& r) {
  // The page may have gone elsewhere meanwhile: another document never sees the launcher's replies.
  if (!topoPermitido()) return;
  vista->PostWebMessageAsString(largo(mensagemResposta(id, r)).c_str());
}

// Replaces the document-created script with one that defines every bound name, and waits until the
// runtime has it: a navigation started afterwards finds the functions in place.
resultado<> janela::impl::instalarScript() {
  if (!vista) return falha("a página não está pronta");
  if (!idScript.empty()) vista->RemoveScriptToExecuteOnDocumentCreated(idScript.c_str());
  idScript.clear();
  bool pronto = false;
  HRESULT resultadoScript = E_FAIL;
  auto feito = retorno<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [this, vivo = vivo, &pronto, &resultadoScript](HRESULT hr, LPCWSTR id) -> HRESULT {
        if (!*vivo) return S_OK;
        resultadoScript = hr;
        if (SUCCEEDED(hr) && id) idScript = id;
        pronto = true;
        return S_OK;
      });
  const HRESULT hr =
      vista->AddScriptToExecuteOnDocumentCreated(largo(scriptMensagens(*permitida, nomes)).c_str(), feito.get());
  if (FAILED(hr)) return falha("não foi possível ligar a página ao launcher (" + textoHresult(hr) + ")");
  esperar([&pronto] { return pronto; });
  // Closed before the runtime answered: the loop has ended and nothing will be loaded.
  if (!pronto) return {};
  if (FAILED(resultadoScript)) return falha("não foi possível ligar a página ao launcher (" + textoHresult(resultadoScript) + ")");
  return {};
}

resultado<std::unique_ptr<janela>> janela::criar(const ajustesJanela& a) {
  auto p = std::make_unique<impl>();
  if (FAILED(p->com.hr())) return falha("não foi possível iniciar o COM (" + textoHresult(p->com.hr()) + ")");
  if (!a.origemPermitida.empty()) {
    auto o = origemDe(a.origemPermitida);
    if (!o) return falha("origem permitida inválida: " + o.error());
    p->permitida = *o;
  }
  p->focoSegueAtivacao = a.focoSegueAtivacao;
  // Without an installed runtime no window appears at all, only the launcher's error box.
  if (auto pasta = pastaRuntimeWebView2(); !pasta) return falha(pasta.error());
  if (!registrarClasse()) return falha("não foi possível registrar a janela: " + textoErroSistema(GetLastError()));

  // Centred on the primary screen at its initial size; the size call then fits the client area.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (a.centralizada) {
    x = (GetSystemMetrics(SM_CXSCREEN) - a.largura) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - a.altura) / 2;
  }
  p->hwnd = CreateWindowExW(0, classeJanela, largo(a.titulo).c_str(), WS_OVERLAPPEDWINDOW, x, y, a.largura,
                            a.altura, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!p->hwnd) return falha("não foi possível criar a janela: " + textoErroSistema(GetLastError()));
  p->fila = std::make_shared<filaDespacho>(p->hwnd);
  SetWindowLongPtrW(p->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p.get()));
  ShowWindow(p->hwnd, SW_SHOW);
  UpdateWindow(p->hwnd);

  // The environment, then the controller on this window; each answers on this thread's loop.
  impl* const q = p.get();
  const bool desenvolvedor = a.modoDesenvolvedor;
  auto controladorFeito = retorno<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [q, vivo = p->vivo, desenvolvedor](HRESULT hr, ICoreWebView2Controller* c) -> HRESULT {
        if (*vivo) q->controladorPronto(hr, c, desenvolvedor);
        return S_OK;
      });
  auto ambienteFeito = retorno<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [q, vivo = p->vivo, controladorFeito](HRESULT hr, ICoreWebView2Environment* e) -> HRESULT {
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
  // The browser takes the environment's proxies as the HTTP client does; loopback stays direct.
  auto opcoes = opcoesAmbiente(largo(argumentosProxy(proxyAmbiente())));
  if (auto r = criarAmbienteWebView2(a.perfil, opcoes.get(), ambienteFeito.get()); !r) return falha(r.error());

  p->esperar([q] { return !q->iniciando; });
  if (!p->iniciando && FAILED(p->falhaInicio))
    return falha("o WebView2 Runtime não iniciou (" + textoHresult(p->falhaInicio) + ")");
  // Closed while the web view was still starting: the loop has ended; the launcher simply exits.
  return std::unique_ptr<janela>(new janela(std::move(p)));
}

janela::janela(std::unique_ptr<impl> p) : p_(std::move(p)) {}
janela::~janela() = default;

void janela::tamanho(int largura, int altura, restricao r) {
  LONG_PTR estilo = GetWindowLongPtrW(p_->hwnd, GWL_STYLE);
  if (r == restricao::fixa)
    estilo &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  else
    estilo |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  SetWindowLongPtrW(p_->hwnd, GWL_STYLE, estilo);
  // The client area gets the size; the frame grows around it, the top-left corner stays.
  RECT fora{0, 0, largura, altura};
  AdjustWindowRectEx(&fora, static_cast<DWORD>(estilo), FALSE, static_cast<DWORD>(GetWindowLongPtrW(p_->hwnd, GWL_EXSTYLE)));
  const SIZE externo{fora.right - fora.left, fora.bottom - fora.top};
  p_->minimo = r == restricao::minima ? externo : SIZE{};
  p_->maximo = r == restricao::maxima ? externo : SIZE{};
  SetWindowPos(p_->hwnd, nullptr, 0, 0, externo.cx, externo.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

resultado<> janela::vincular(const std::string& nome, operacao op, const std::string& fila) {
  if (!p_->permitida) return falha("esta janela não aceita operações da página");
  if (!nomeValido(nome)) return falha("nome de operação inválido: " + nome);
  if (!p_->operacoes.contains(nome)) p_->nomes.push_back(nome);
  p_->operacoes[nome] = {std::make_shared<const operacao>(std::move(op)), fila};
  if (!p_->vista) return {};  // closed while starting: nothing will be loaded
  return p_->instalarScript();
}

void janela::navegar(const std::string& url) {
  if (!p_->vista) return;
  p_->pedidaPeloHost = largo(url);
  p_->vista->Navigate(p_->pedidaPeloHost.c_str());
}

void janela::rodar() {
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
  if (p_->vista) p_->vista->ExecuteScript(largo(script).c_str(), nullptr);
}

void janela::terminar() {
  p_->terminado = true;
  PostMessageW(p_->hwnd, WM_NULL, 0, 0);  // a loop blocked waiting for messages sees the flag
}

void janela::destruir() {
  ShowWindow(p_->hwnd, SW_HIDE);
  terminar();
}

}  // namespace brasaforte
