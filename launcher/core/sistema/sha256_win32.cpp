// SHA-256 on BCrypt (sha256.hpp): one hash object per digest, the algorithm provider opened once.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "sha256.hpp"

namespace brasaforte {

namespace {

struct fechaAlgoritmo {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct fechaHash {
  void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};
using algoritmo = std::unique_ptr<void, fechaAlgoritmo>;
using hashBcrypt = std::unique_ptr<void, fechaHash>;

// Opened at the first digest and kept for the life of the process (providers are meant to be reused).
BCRYPT_ALG_HANDLE provedor() {
  static const algoritmo a = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return algoritmo(h);
  }();
  return a.get();
}

}  // namespace

struct sha256::estado {
  hashBcrypt hash;
};

sha256::sha256(std::unique_ptr<estado> e) : e_(std::move(e)) {}
sha256::sha256(sha256&&) noexcept = default;
sha256& sha256::operator=(sha256&&) noexcept = default;
sha256::~sha256() = default;

resultado<sha256> sha256::iniciar() {
  BCRYPT_ALG_HANDLE a = provedor();
  BCRYPT_HASH_HANDLE h = nullptr;
  // No object buffer: BCrypt allocates the hash object itself (Windows 7 and later).
  if (!a || !BCRYPT_SUCCESS(BCryptCreateHash(a, &h, nullptr, 0, nullptr, 0, 0)))
    return falha("erro ao iniciar o cálculo do SHA-256");
  auto e = std::make_unique<estado>();
  e->hash.reset(h);
  return sha256(std::move(e));
}

bool sha256::acrescentar(std::string_view bytes) {
  if (!e_) return false;
  while (!bytes.empty()) {  // BCryptHashData takes a ULONG length
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(e_->hash.get(), p, n, 0))) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

resultado<std::string> sha256::concluir() {
  unsigned char md[32];
  if (!e_ || !BCRYPT_SUCCESS(BCryptFinishHash(e_->hash.get(), md, sizeof md, 0))) return falha("erro ao calcular o SHA-256");
  e_.reset();
  return hexadecimal(md, sizeof md);
}

}  // namespace brasaforte
