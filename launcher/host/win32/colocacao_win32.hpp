// Where a Windows window goes and how big it may be: its frame and place when made (centred on the
// primary screen and inside the work area), a new client size for `janela::tamanho`, the bounds the
// player may drag it to, and the system's suggestion when it moves to a monitor of another scale.
// Touches only the window it is given. Internal to the Windows host.
#pragma once

#include <windows.h>

#include "janela.hpp"

namespace brasaforte {

// A window's frame style and outer rectangle when it is made (x and y CW_USEDEFAULT when not centred).
struct lugarInicial {
  DWORD estilo = 0;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  SIZE fora{};
};
lugarInicial lugarDeInicio(const ajustesJanela& a);

// Client-area bounds for restricao::minima / maxima, at 96 dots per inch (0: none).
struct limitesJanela {
  SIZE minimo{}, maximo{};
  void aplicar(HWND h, MINMAXINFO* mm) const;  // WM_GETMINMAXINFO
};

// The client area gets `largura` × `altura`; the frame grows around it, the top-left corner stays, and
// the whole stays inside the work area (cut to it, unless the size is fixed). `limites` takes the rule.
void redimensionar(HWND h, int largura, int altura, restricao r, limitesJanela& limites);

// WM_DPICHANGED: the system's suggested rectangle, which keeps the size the player sees.
void seguirEscala(HWND h, const RECT& sugerido);

}  // namespace brasaforte
