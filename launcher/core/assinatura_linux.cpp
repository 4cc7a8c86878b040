// Ed25519 verification through OpenSSL's EVP interface (one-shot: Ed25519 hashes the message itself).
#include <openssl/evp.h>

#include <memory>

#include "assinatura.hpp"

namespace brasaforte {

namespace {
// Stateless deleter, so unique_ptr releases the OpenSSL object on every return path, early ones
// included.
struct liberaChave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct liberaContexto {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
}  // namespace

bool ed25519Confere(const chavePublica& chave, std::string_view mensagem, std::span<const unsigned char> assinatura) {
  // 2 * 32 = 64 bytes; any other length is refused before OpenSSL allocates anything.
  if (assinatura.size() != tamanhoAssinatura) return false;
  std::unique_ptr<EVP_PKEY, liberaChave> k(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, chave.data(), chave.size()));
  std::unique_ptr<EVP_MD_CTX, liberaContexto> ctx(EVP_MD_CTX_new());
  // The null tests come first: short-circuiting keeps a failed allocation or a rejected key from
  // reaching the init call.
  if (!k || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
  // Compared with 1 because OpenSSL may return a negative value on error, which would convert to
  // true as a bool.
  return EVP_DigestVerify(ctx.get(), assinatura.data(), assinatura.size(),
                          reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size()) == 1;
}

}  // namespace brasaforte
