// Where a Windows window goes and how big it may be (colocacao_win32.hpp), in the monitor's pixels
// through tela_win32.
#include "colocacao_win32.hpp"

#include "tela_win32.hpp"

namespace brasaforte {

lugarInicial lugarDeInicio(const ajustesJanela& a) {
  // Created with its final frame, centred on the primary screen at its initial size, and inside the
  // work area: a laptop's scaled screen may be smaller than the window.
  lugarInicial l;
  l.estilo = a.redimensionavel ? WS_OVERLAPPEDWINDOW
                               : WS_OVERLAPPEDWINDOW & ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  const UINT dpi = dpiPrimario();
  l.fora = externoPara({a.largura, a.altura}, l.estilo, 0, dpi);
  if (a.centralizada) {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - escalar(a.largura, dpi)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - escalar(a.altura, dpi)) / 2;
    const RECT r = encaixar({x, y, x + l.fora.cx, y + l.fora.cy}, a.redimensionavel);
    l.x = r.left;
    l.y = r.top;
  }
  return l;
}

void limitesJanela::aplicar(HWND h, MINMAXINFO* mm) const {
  if (minimo.cx > 0) {
    const SIZE s = tamanhoExterno(h, minimo);
    mm->ptMinTrackSize = {s.cx, s.cy};
  }
  if (maximo.cx > 0) {
    const SIZE s = tamanhoExterno(h, maximo);
    mm->ptMaxTrackSize = {s.cx, s.cy};
  }
}

void redimensionar(HWND h, int largura, int altura, restricao r, limitesJanela& limites) {
  LONG_PTR estilo = GetWindowLongPtrW(h, GWL_STYLE);
  if (r == restricao::fixa)
    estilo &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  else
    estilo |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  SetWindowLongPtrW(h, GWL_STYLE, estilo);
  limites.minimo = r == restricao::minima ? SIZE{largura, altura} : SIZE{};
  limites.maximo = r == restricao::maxima ? SIZE{largura, altura} : SIZE{};
  const SIZE externo = tamanhoExterno(h, {largura, altura});
  RECT agora;
  GetWindowRect(h, &agora);
  const RECT fim = encaixar({agora.left, agora.top, agora.left + externo.cx, agora.top + externo.cy}, r != restricao::fixa);
  SetWindowPos(h, nullptr, fim.left, fim.top, fim.right - fim.left, fim.bottom - fim.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void seguirEscala(HWND h, const RECT& r) {
  SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brasaforte
