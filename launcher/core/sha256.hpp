// SHA-256 fed in pieces. Platform-free interface; the backends are sha256_linux.cpp (OpenSSL EVP) and
// sha256_win32.cpp (BCrypt).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

class sha256 {
 public:
  static resultado<sha256> iniciar();
  sha256(sha256&&) noexcept;
  sha256& operator=(sha256&&) noexcept;
  ~sha256();

  resultado<void> acrescentar(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  resultado<std::string> concluir();

  struct estado;  // the backend's handles

 private:
  explicit sha256(std::unique_ptr<estado> e);
  std::unique_ptr<estado> e_;
};

// 32 digest bytes as 64 lower-case hexadecimal digits.
std::string hexMinusculo(const unsigned char* bytes, std::size_t n);

}  // namespace brasaforte
