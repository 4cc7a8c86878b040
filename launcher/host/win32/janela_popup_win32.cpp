// One pop-up of the game window (janela_popup_win32.hpp).
#include "janela_popup_win32.hpp"

#include <algorithm>

#include "moldura_win32.hpp"

namespace brasaforte {

namespace {

// Answers a page's new-window request with a top-level window holding its own view. `abrir` makes
// the window, takes the request's deferral and asks for a controller; when that arrives, `pronto`
// sets up the view, wires its handlers and hands it over through `concluir`. A close by the page
// or the close box, or a failed setup, goes through `pedirFechar`, which queues the owner's
// callback. Handlers and queued work hold a copy of `vivo_` and test it first, since they may run
// after the object is gone.
constexpr const wchar_t* classePopup = L"BrasafortePopup";
constexpr SIZE tamanhoPadrao{800, 600};  // a request that names no size

bool registrarClasse(WNDPROC proc) {
  // Runs once per process and keeps its result, so a failed registration is not tried again for
  // later pop-ups.
  static const bool registrada = registrarClasseComIcone(classePopup, proc);
  return registrada;
}

// The client size the page asks for (window.open's width and height), at 96 dots per inch.
SIZE tamanhoPedido(ICoreWebView2NewWindowRequestedEventArgs* args) {
  comPtr<ICoreWebView2WindowFeatures> f;
  BOOL tem = FALSE;
  UINT32 largura = 0, altura = 0;
  // One missing or zero dimension discards both: 0 × 400 gives 800 × 600, not 800 × 400.
  if (FAILED(args->get_WindowFeatures(f.receber())) || !f || FAILED(f->get_HasSize(&tem)) || !tem ||
      FAILED(f->get_Width(&largura)) || FAILED(f->get_Height(&altura)) || !largura || !altura)
    return tamanhoPadrao;
  // Small requests are raised to 100 per side: 50 × 400 becomes 100 × 400.
  return {static_cast<LONG>(std::max<UINT32>(largura, 100)), static_cast<LONG>(std::max<UINT32>(altura, 100))};
}

}  // namespace

janelaPopup::janelaPopup(const origemPopup& origem, aoFechar fechar)
    : origem_(origem), fechar_(std::move(fechar)), fundo_(origem.corFundo) {}

std::unique_ptr<janelaPopup> janelaPopup::abrir(const origemPopup& origem, ICoreWebView2NewWindowRequestedEventArgs* args,
                                                aoFechar fechar) {
  if (!origem.ambiente || !registrarClasse(procedimento)) return nullptr;
  std::unique_ptr<janelaPopup> p(new janelaPopup(origem, std::move(fechar)));
  const DWORD estilo = WS_OVERLAPPEDWINDOW;
  const SIZE fora = externoPara(tamanhoPedido(args), estilo, 0, dpiPrimario());
  p->hwnd_ = CreateWindowExW(0, classePopup, L"Brasaforte", estilo, CW_USEDEFAULT, CW_USEDEFAULT, fora.cx, fora.cy,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!p->hwnd_) return nullptr;
  // Set only after CreateWindowExW returns, so messages sent during creation find no object and
  // get the default handling.
  SetWindowLongPtrW(p->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p.get()));
  RECT r;
  GetWindowRect(p->hwnd_, &r);
  const RECT dentro = encaixar(r, true);
  SetWindowPos(p->hwnd_, nullptr, dentro.left, dentro.top, dentro.right - dentro.left, dentro.bottom - dentro.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // While the request waits, the page's window.open has an empty window that navigates on completion.
  if (FAILED(args->GetDeferral(p->adiamento_.receber())) || !p->adiamento_) return nullptr;
  // The request is completed after this call has returned, so its arguments need a reference of
  // their own.
  p->args_ = comPtr<ICoreWebView2NewWindowRequestedEventArgs>::compartilhar(args);
  janelaPopup* const q = p.get();
  auto feito = retorno<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [q, vivo = p->vivo_](HRESULT hr, ICoreWebView2Controller* c) -> HRESULT {
        if (*vivo) q->pronto(hr, c);
        return S_OK;
      });
  if (FAILED(origem.ambiente->CreateCoreWebView2Controller(p->hwnd_, feito.get()))) {
    p->concluir(false);
    return nullptr;
  }
  ShowWindow(p->hwnd_, SW_SHOW);
  return p;
}

// The order matters: `vivo_` goes false first so late callbacks do nothing, the wired handlers go
// before the view, the view before its controller is closed, and the window that hosts them last.
janelaPopup::~janelaPopup() {
  *vivo_ = false;
  concluir(false);  // a request still waiting opens nothing
  teclas_.reset();
  popups_.reset();
  permissoes_.reset();
  sinalFechar_.soltar();
  vista_.reset();
  if (controlador_) controlador_->Close();
  controlador_.reset();
  if (hwnd_) {
    // DestroyWindow sends messages synchronously; with the pointer cleared they no longer reach an
    // object being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

// Ends the request at most once: the deferral doubles as the "still waiting" mark, so the
// destructor may call this again after `pronto` did.
void janelaPopup::concluir(bool aberta) {
  if (!adiamento_) return;
  if (aberta && vista_) args_->put_NewWindow(vista_.get());
  // Handled is set on refusal too: without a NewWindow the runtime then opens no window of its
  // own.
  args_->put_Handled(TRUE);
  adiamento_->Complete();
  adiamento_.reset();
  args_.reset();
}

void janelaPopup::pronto(HRESULT hr, ICoreWebView2Controller* c) {
  comPtr<ICoreWebView2Settings> ajustes;
  if (SUCCEEDED(hr) && c) {
    controlador_ = comPtr<ICoreWebView2Controller>::compartilhar(c);
    // A call that succeeds but yields a null pointer leaves `hr` a success, so the branch below
    // turns that into E_FAIL.
    if (FAILED(hr = controlador_->get_CoreWebView2(vista_.receber())) || !vista_ ||
        FAILED(hr = vista_->get_Settings(ajustes.receber())) || !ajustes ||
        FAILED(hr = ajustes->put_AreDevToolsEnabled(FALSE)) || FAILED(hr = ajustes->put_AreDefaultContextMenusEnabled(FALSE)))
      hr = FAILED(hr) ? hr : E_FAIL;
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  if (SUCCEEDED(hr) && origem_.corFundo) {
    comPtr<ICoreWebView2Controller2> c2;
    // The colour is 0xRRGGBB, split into bytes behind an opaque alpha: 0x102030 gives red 0x10,
    // green 0x20, blue 0x30. A failure here leaves `hr` alone, so the pop-up still opens.
    if (SUCCEEDED(controlador_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(c2.receber()))) && c2)
      c2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, static_cast<BYTE>(*origem_.corFundo >> 16),
                                                        static_cast<BYTE>(*origem_.corFundo >> 8),
                                                        static_cast<BYTE>(*origem_.corFundo)});
  }
  // All wiring comes before `concluir(true)`, so the handlers are in place when the page gets the
  // view.
  if (SUCCEEDED(hr)) {
    permissoes_ = std::make_unique<permissoesVista>(hwnd_, origem_.fila, origem_.respostas, false);
    popups_ = std::make_unique<popupsVista>(origem_);
    teclas_ = std::make_unique<teclasVista>(hwnd_, cheia_);
    auto fechou = retorno<ICoreWebView2WindowCloseRequestedEventHandler>(
        IID_ICoreWebView2WindowCloseRequestedEventHandler, [this, vivo = vivo_](ICoreWebView2*, IUnknown*) -> HRESULT {
          if (*vivo) pedirFechar();
          return S_OK;
        });
    if (FAILED(hr = permissoes_->ligar(vista_.get())) || FAILED(hr = popups_->ligar(vista_.get())) ||
        FAILED(hr = teclas_->ligar(controlador_.get(), vista_.get())) ||
        FAILED(hr = sinalFechar_.ligar(vista_.get(), &ICoreWebView2::add_WindowCloseRequested,
                                       &ICoreWebView2::remove_WindowCloseRequested, fechou.get())))
      hr = FAILED(hr) ? hr : E_FAIL;
  }
  if (FAILED(hr)) {
    // The page's request is released at once; the object itself must outlive this callback, so its
    // removal is only queued.
    concluir(false);
    pedirFechar();
    return;
  }
  RECT r;
  GetClientRect(hwnd_, &r);
  // Size messages that came before the controller existed could not reach it, so it takes the
  // current client area here.
  controlador_->put_Bounds(r);
  concluir(true);
  // Only when the window is already active, so that a view that finishes late does not take the
  // focus from another window.
  if (GetActiveWindow() == hwnd_) controlador_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// May be called twice before the queue runs: the first callback destroys the pop-up and the second
// finds `vivo_` false. The work carries its own copy of `fechar_`, because the member dies with
// the object while the function is still running.
void janelaPopup::pedirFechar() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  // Not inside the runtime's event or the window's message: the pop-up goes from the loop.
  origem_.fila->despachar([this, vivo = vivo_, fechar = fechar_] {
    if (*vivo) fechar(this);
  });
}

LRESULT CALLBACK janelaPopup::procedimento(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<janelaPopup*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!p) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_SIZE:
      seguirTamanho(h, p->controlador_.get(), wp);
      return 0;
    case WM_ERASEBKGND:
      return pintarFundo(h, wp, p->fundo_.get());
    case WM_MOVE:
      avisarMovimento(p->controlador_.get());
      return 0;
    case WM_ACTIVATE:
      focarAoAtivar(p->controlador_.get(), wp);
      return 0;
    case WM_CLOSE:
      // Not passed on to DefWindowProcW, which would destroy the window at once, ahead of the view
      // it hosts.
      p->pedirFechar();
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace brasaforte
