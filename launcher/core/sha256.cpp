// The platform-free part of sha256.hpp.
#include "sha256.hpp"

namespace brasaforte {

std::string hexMinusculo(const unsigned char* bytes, std::size_t n) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    hex += digitos[bytes[i] >> 4];
    hex += digitos[bytes[i] & 0xf];
  }
  return hex;
}

}  // namespace brasaforte
