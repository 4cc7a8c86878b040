// SHA-256 fed in pieces, on the platform's own implementation (OpenSSL on Linux), and the digest of a
// whole file. Digests are written as 64 lower-case hexadecimal digits.
#pragma once

#include <filesystem>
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

  bool acrescentar(std::string_view bytes);  // false when the implementation failed
  resultado<std::string> concluir();          // the digest; the object is spent afterwards

  struct estado;  // the backend's context

 private:
  explicit sha256(std::unique_ptr<estado> e);
  std::unique_ptr<estado> e_;
};

// The digest of the file at `p`, read in large pieces.
resultado<std::string> sha256Arquivo(const std::filesystem::path& p);

// 64 lower-case hexadecimal digits for the `n` bytes at `md`.
std::string hexadecimal(const unsigned char* md, std::size_t n);

}  // namespace brasaforte
