// SHA-256 for tests and benchmarks of downloads: of given bytes, and of the bodies the site generates.
#include <algorithm>
#include <memory>

#include <openssl/evp.h>

#include "standin.hpp"

namespace brasaforte::standin {

namespace {

struct liberaCtx {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// `alimentar` runs between init and final and may update the context many times, so the data need
// not be in memory at once.
template <class Alimentar>
std::string digesto(Alimentar alimentar) {
  std::unique_ptr<EVP_MD_CTX, liberaCtx> c(EVP_MD_CTX_new());
  EVP_DigestInit_ex(c.get(), EVP_sha256(), nullptr);
  alimentar(c.get());
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(c.get(), md, &len);
  static constexpr char d[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0x3a adds "3a", and the 32 bytes of SHA-256 give 64 digits.
    hex += d[md[i] >> 4];
    hex += d[md[i] & 0xf];
  }
  return hex;
}

}  // namespace

std::string sha256Hex(std::string_view dados) {
  return digesto([&](EVP_MD_CTX* c) { EVP_DigestUpdate(c, dados.data(), dados.size()); });
}

std::string sha256Gerado(std::int64_t n) {
  return digesto([n](EVP_MD_CTX* c) {
    std::string bloco(26 * 40000, '\0');  // whole periods of the pattern
    for (std::size_t i = 0; i < bloco.size(); ++i) bloco[i] = byteGerado(static_cast<std::int64_t>(i));
    for (std::int64_t feito = 0; feito < n;) {
      // Each pass restarts at the block's first byte, which continues the pattern only because the
      // block holds whole periods. For n = 2500000 the parts are 1040000, 1040000 and 420000; n =
      // 0 hashes nothing.
      const auto parte = std::min<std::int64_t>(n - feito, static_cast<std::int64_t>(bloco.size()));
      EVP_DigestUpdate(c, bloco.data(), static_cast<std::size_t>(parte));
      feito += parte;
    }
  });
}

}  // namespace brasaforte::standin
