// The screen of the test's X display: a screenshot of the root window kept as PNG, its pixels read
// back as RGB, and the place of a window found by its title and size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "resultado.hpp"

namespace brasaforte::e2e {

struct cor {
  int r = 0, g = 0, b = 0;
};

struct retangulo {
  int x = 0, y = 0, largura = 0, altura = 0;
};

class imagem {
 public:
  imagem(int largura, int altura, std::vector<std::uint8_t> rgb)
      : largura_(largura), altura_(altura), rgb_(std::move(rgb)) {}
  int largura() const { return largura_; }
  int altura() const { return altura_; }
  cor em(int x, int y) const;  // black outside the image

  // Pixels of `area` (clipped to the image) whose three channels each lie within `tolerancia` of `alvo`.
  int contar(retangulo area, cor alvo, int tolerancia) const;

 private:
  int largura_, altura_;
  std::vector<std::uint8_t> rgb_;
};

// "#rrggbb" or "#rgb".
cor corHex(std::string_view hex);

// Grabs the whole root window of $DISPLAY into `png` (kept, e.g. as a test artifact) and reads it back.
resultado<imagem> capturarTela(const std::filesystem::path& png);

// The on-screen rectangle of a viewable top-level window named `titulo` whose size is exactly
// `largura` × `altura`; nullopt when there is none.
std::optional<retangulo> acharJanela(const std::string& titulo, int largura, int altura);

}  // namespace brasaforte::e2e
