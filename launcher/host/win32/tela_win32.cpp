// The screen as the Windows windows see it (tela_win32.hpp). The scaling calls come from user32 and
// shcore at run time: each exists only from some version of Windows 10 (or 8.1) on.
#include "tela_win32.hpp"

#include <algorithm>
#include <utility>

namespace brasaforte {

namespace {

// Measures, places and enlarges windows in the monitor's own pixels. This lookup yields null where
// the system lacks the DLL or the call, so its users each carry an older way to the same answer.
// Client sizes at 96 dots per inch go through escalar and gain their frame in externoPara;
// encaixar then places a rectangle by what areaUtil returns. telaCheia keeps the old placement and
// style from entrar until sair puts them back.
template <class F>
F funcao(const wchar_t* dll, const char* nome) {
  HMODULE m = GetModuleHandleW(dll);
  if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, nome))) : nullptr;
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE(_V2), as winuser.h defines them for Windows 10.
const HANDLE porMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE porMonitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int processoPorMonitor = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int dpiEfetivo = 0;          // MDT_EFFECTIVE_DPI

}  // namespace

void declararEscala() {
  // A local static runs its initialiser once, even with several threads calling, which is what
  // makes later calls do nothing.
  static const bool feito = [] {
    using contexto = BOOL(WINAPI*)(HANDLE);
    // Having the call is not enough: a system that knows it may still refuse version 2, so version
    // 1 is tried before falling to shcore.
    if (auto f = funcao<contexto>(L"user32.dll", "SetProcessDpiAwarenessContext"))
      if (f(porMonitorV2) || f(porMonitor)) return true;
    using processo = HRESULT(WINAPI*)(int);
    if (auto f = funcao<processo>(L"shcore.dll", "SetProcessDpiAwareness"))
      if (SUCCEEDED(f(processoPorMonitor))) return true;
    SetProcessDPIAware();
    return true;
  }();
  (void)feito;
}

UINT dpiDa(HWND h) {
  using f = UINT(WINAPI*)(HWND);
  static const f dpiJanela = funcao<f>(L"user32.dll", "GetDpiForWindow");
  const UINT d = dpiJanela ? dpiJanela(h) : 0;
  // Zero stands both for a missing call and for a window the system does not accept; either way
  // the primary monitor answers.
  return d ? d : dpiPrimario();
}

UINT dpiPrimario() {
  using f = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const f dpiMonitor = funcao<f>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // The point (0, 0) lies on the primary monitor by definition. A zero reading counts as a failure
  // and falls to the screen's device context.
  if (dpiMonitor && SUCCEEDED(dpiMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), dpiEfetivo, &x, &y)) && x)
    return x;
  HDC tela = GetDC(nullptr);
  const int d = tela ? GetDeviceCaps(tela, LOGPIXELSX) : 96;
  if (tela) ReleaseDC(nullptr, tela);
  return d > 0 ? static_cast<UINT>(d) : 96;
}

SIZE externoPara(SIZE cliente, DWORD estilo, DWORD estiloEx, UINT dpi) {
  using f = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const f ajustarDpi = funcao<f>(L"user32.dll", "AdjustWindowRectExForDpi");
  // Only the client area is scaled here: 800 wide at 144 dots per inch becomes 800 * 144 / 96 =
  // 1200. The frame is added next, at its own size for that scaling.
  RECT r{0, 0, escalar(cliente.cx, dpi), escalar(cliente.cy, dpi)};
  if (!ajustarDpi || !ajustarDpi(&r, estilo, FALSE, estiloEx, dpi)) AdjustWindowRectEx(&r, estilo, FALSE, estiloEx);
  // The frame grows outwards from (0, 0), so left and top are usually negative and right alone
  // would be too small.
  return {r.right - r.left, r.bottom - r.top};
}

SIZE tamanhoExterno(HWND h, SIZE cliente) {
  return externoPara(cliente, static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)),
                     static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)), dpiDa(h));
}

RECT areaUtil(const RECT& r) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  const HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(m, &mi)) {
    // Filled with the whole primary screen first, so there is a usable answer even if the work
    // area cannot be read.
    RECT tudo{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &tudo, 0);
    return tudo;
  }
  // The primary monitor's work area is also the system's own setting, which some systems (Wine's
  // virtual desktops) keep only there.
  if (mi.dwFlags & MONITORINFOF_PRIMARY) {
    RECT sistema{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &sistema, 0) && sistema.right > sistema.left &&
        sistema.bottom > sistema.top) {
      RECT ambos{};
      // The smaller common area wins when the two sources differ; with no overlap the monitor's
      // own value is kept.
      if (IntersectRect(&ambos, &sistema, &mi.rcWork)) return ambos;
    }
  }
  return mi.rcWork;
}

RECT encaixar(RECT r, bool cortar) {
  const RECT a = areaUtil(r);
  LONG largura = r.right - r.left, altura = r.bottom - r.top;
  if (cortar) {
    largura = std::min(largura, a.right - a.left);
    altura = std::min(altura, a.bottom - a.top);
  }
  // Too big to fit (a fixed window on a small screen): its title bar stays on the screen.
  const LONG x = std::max(a.left, std::min(r.left, a.right - largura));
  // The outer max decides when the two limits conflict. In a work area from 0 to 1040, a window
  // 1200 high at top 50 gives min(50, -160) = -160, then max(0, -160) = 0.
  const LONG y = std::max(a.top, std::min(r.top, a.bottom - altura));
  return {x, y, x + largura, y + altura};
}

pincel::pincel(std::optional<std::uint32_t> cor) {
  // RGB stores red in the lowest byte, so the channels are taken apart first: 0xFF8000 becomes red
  // 255, green 128, blue 0.
  if (cor) h_ = CreateSolidBrush(RGB((*cor >> 16) & 0xff, (*cor >> 8) & 0xff, *cor & 0xff));
}
pincel::~pincel() {
  if (h_) DeleteObject(h_);
}
pincel::pincel(pincel&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
pincel& pincel::operator=(pincel&& o) noexcept {
  // The brush held before passes to `o` and is deleted with it.
  std::swap(h_, o.h_);
  return *this;
}

void telaCheia::entrar(HWND h) {
  // A second entry would save the full-screen placement over the real one, and sair could no
  // longer go back.
  if (ativa) return;
  antes.length = sizeof antes;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Nothing has changed yet at this point, so a failure leaves the window as it was and ativa
  // false.
  if (!GetWindowPlacement(h, &antes) || !GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi)) return;
  estiloAntes = GetWindowLongPtrW(h, GWL_STYLE);
  ativa = true;
  SetWindowLongPtrW(h, GWL_STYLE, estiloAntes & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  SetWindowPos(h, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
               mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void telaCheia::sair(HWND h) {
  if (!ativa) return;
  ativa = false;
  // The style goes back before the placement, so the window regains its frame along with its old
  // rectangle; the last call only makes the system recompute that frame.
  SetWindowLongPtrW(h, GWL_STYLE, estiloAntes);
  SetWindowPlacement(h, &antes);
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

}  // namespace brasaforte
