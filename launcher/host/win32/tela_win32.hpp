// The screen as the Windows windows see it: the process's per-monitor scaling, sizes at 96 dots per
// inch turned into the monitor's pixels, a window kept inside its monitor's work area, full screen over
// the monitor and back, and a brush owner. Internal to the Windows host; touches only the windows it
// is given.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace brasaforte {

// Declares the process per-monitor aware of screen scaling (version 2 where the system has it, else
// version 1, else system aware). Once per process, before its first window; later calls do nothing.
void declararEscala();

// Dots per inch of the window's monitor (96 where the system cannot say).
UINT dpiDa(HWND h);
// Dots per inch of the primary monitor, for a window not made yet.
UINT dpiPrimario();

// `v` pixels at 96 dots per inch in pixels at `dpi`.
inline int escalar(int v, UINT dpi) { return MulDiv(v, static_cast<int>(dpi), 96); }

// The outer size of a window of `estilo` whose client area is `cliente` pixels at 96 dots per inch, on
// a monitor of `dpi`.
SIZE externoPara(SIZE cliente, DWORD estilo, DWORD estiloEx, UINT dpi);
// The same for the window `h` as it is now (its style, its monitor).
SIZE tamanhoExterno(HWND h, SIZE cliente);

// The work area of the monitor that holds most of `r` (the primary one when none does).
RECT areaUtil(const RECT& r);

// `r` moved inside the work area of its monitor; cut to it first when `cortar` (a resizable window),
// else laid from the work area's top-left corner where it cannot fit.
RECT encaixar(RECT r, bool cortar);

// A solid brush of 0xRRGGBB (white for none), deleted with this.
class pincel {
 public:
  pincel() = default;
  explicit pincel(std::optional<std::uint32_t> cor);
  ~pincel();
  pincel(const pincel&) = delete;
  pincel& operator=(const pincel&) = delete;
  pincel(pincel&& o) noexcept;
  pincel& operator=(pincel&& o) noexcept;
  HBRUSH get() const { return h_ ? h_ : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

 private:
  HBRUSH h_ = nullptr;
};

// Full screen of a top-level window: borderless over its monitor, and back to the placement and frame
// it had before.
struct telaCheia {
  bool ativa = false;
  bool elemento = false;  // the page shows an element full screen
  WINDOWPLACEMENT antes{};
  LONG_PTR estiloAntes = 0;

  void entrar(HWND h);
  void sair(HWND h);
};

}  // namespace brasaforte
