// The colour of a web view's very first frame. The runtime paints its child window before any colour
// set through the controller reaches it, so a dark page would flash white at start; the runtime reads
// WEBVIEW2_DEFAULT_BACKGROUND_COLOR (AARRGGBB) when it makes the view, and that colour is there from the
// first frame. Touches this process's environment only, and only while a view is being made.
// Internal to the Windows host.
#pragma once

#include <cstdint>
#include <optional>

namespace brasaforte {

class corPrimeiroQuadro {
 public:
  // Sets the variable to `cor` (0xRRGGBB, opaque) unless the player's environment already sets it or
  // there is no colour; the variable goes again with this object, so that no process started later
  // (the game, a new launcher after an update) takes this window's colour for the player's.
  explicit corPrimeiroQuadro(std::optional<std::uint32_t> cor);
  ~corPrimeiroQuadro();
  corPrimeiroQuadro(const corPrimeiroQuadro&) = delete;
  corPrimeiroQuadro& operator=(const corPrimeiroQuadro&) = delete;

 private:
  bool definida_ = false;
};

}  // namespace brasaforte
