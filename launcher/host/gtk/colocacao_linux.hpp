// Where a GTK window goes on the screen: centred on the primary monitor, moved inside a monitor's work
// area, and cut to it when it may be resized. Reads the display's monitors only; places no window
// itself. Internal to the GTK backend.
#pragma once

namespace brasaforte {

// A window's place on the screen: its top-left corner and its client size, in pixels.
struct lugarJanela {
  int x = 0, y = 0, largura = 0, altura = 0;
};

// `desejado` moved inside the work area of the monitor under its centre (the primary monitor, else
// monitor 0, when `noPrimario`), and, when `encolher`, cut to the work area's size where it is larger.
// A window that still does not fit keeps its top-left at the work area's. Unchanged without a display.
lugarJanela encaixarNaTela(lugarJanela desejado, bool encolher, bool noPrimario = false);

// `largura` × `altura` centred on the primary monitor (monitor 0 when none is primary), then encaixarNaTela.
lugarJanela centradoNoPrimario(int largura, int altura, bool encolher);

}  // namespace brasaforte
