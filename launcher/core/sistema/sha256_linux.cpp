// SHA-256 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include "sha256.hpp"

namespace brasaforte {

struct sha256::estado {
  struct libera {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  // EVP_MD_CTX_new may return null; iniciar checks for that before using the context.
  std::unique_ptr<EVP_MD_CTX, libera> md{EVP_MD_CTX_new()};
};

sha256::sha256(std::unique_ptr<estado> e) : e_(std::move(e)) {}
// Defaulted here because destroying e_ needs the complete estado. Moving leaves the source with a
// null e_, which acrescentar and concluir report as failure.
sha256::sha256(sha256&&) noexcept = default;
sha256& sha256::operator=(sha256&&) noexcept = default;
sha256::~sha256() = default;

resultado<sha256> sha256::iniciar() {
  auto e = std::make_unique<estado>();
  if (!e->md || EVP_DigestInit_ex(e->md.get(), EVP_sha256(), nullptr) != 1)
    return falha("erro ao iniciar o cálculo do SHA-256");
  return sha256(std::move(e));
}

bool sha256::acrescentar(std::string_view bytes) {
  return e_ && EVP_DigestUpdate(e_->md.get(), bytes.data(), bytes.size()) == 1;
}

resultado<std::string> sha256::concluir() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  if (!e_ || EVP_DigestFinal_ex(e_->md.get(), md, &n) != 1) return falha("erro ao calcular o SHA-256");
  // Frees the finished context, so a later acrescentar or a second concluir fails on the null e_
  // instead of reusing it.
  e_.reset();
  return hexadecimal(md, n);
}

}  // namespace brasaforte
