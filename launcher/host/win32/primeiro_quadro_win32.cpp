// The colour of a web view's very first frame (primeiro_quadro_win32.hpp).
#include "primeiro_quadro_win32.hpp"

#include <windows.h>

#include <cwchar>

namespace brasaforte {

namespace {
constexpr const wchar_t* variavel = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
}

corPrimeiroQuadro::corPrimeiroQuadro(std::optional<std::uint32_t> cor) {
  if (!cor || GetEnvironmentVariableW(variavel, nullptr, 0) > 0) return;
  wchar_t valor[16];
  // The mask keeps six hex digits behind the opaque FF, so 0x1A2B3C gives FF1A2B3C, eight
  // characters and a terminator.
  std::swprintf(valor, 16, L"FF%06X", static_cast<unsigned>(*cor & 0xFFFFFFu));
  definida_ = SetEnvironmentVariableW(variavel, valor) != 0;
}

corPrimeiroQuadro::~corPrimeiroQuadro() {
  // Only a variable this object set is removed; one found at construction stays.
  if (definida_) SetEnvironmentVariableW(variavel, nullptr);
}

}  // namespace brasaforte
