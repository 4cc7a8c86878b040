// ECDSA P-256 verification through OpenSSL: the key imported from its uncompressed point (the import
// refuses a point off the curve), the r || s signature turned into the DER form OpenSSL verifies.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

#include "assinatura.hpp"

namespace brasaforte {

namespace {
struct liberaOpenssl {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
  void operator()(BIGNUM* b) const { BN_free(b); }
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <class T>
using dono = std::unique_ptr<T, liberaOpenssl>;

// Null on every failure, which p256Confere answers with false. The parameter array only points at
// `grupo` and at the bytes of `chave`, so both must stay alive until EVP_PKEY_fromdata has
// returned.
dono<EVP_PKEY> importar(const chavePublica& chave) {
  dono<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  char grupo[] = "P-256";
  OSSL_PARAM parametros[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, grupo, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<unsigned char*>(chave.data()), chave.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* k = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &k, EVP_PKEY_PUBLIC_KEY, parametros) != 1) return nullptr;
  return dono<EVP_PKEY>(k);
}
}  // namespace

bool p256Confere(const chavePublica& chave, std::string_view mensagem, std::span<const unsigned char> assinatura) {
  // The two BN_bin2bn calls below read fixed lengths from the span without looking at its size, so
  // the size has to be settled first.
  if (assinatura.size() != tamanhoAssinatura) return false;
  auto k = importar(chave);
  if (!k) return false;
  dono<ECDSA_SIG> sig(ECDSA_SIG_new());
  dono<BIGNUM> r(BN_bin2bn(assinatura.data(), tamanhoCoordenada, nullptr));
  dono<BIGNUM> s(BN_bin2bn(assinatura.data() + tamanhoCoordenada, tamanhoCoordenada, nullptr));
  // ECDSA_SIG_set0 takes r and s over only when it succeeds. On failure the two owners still free
  // them, which is why release() comes after this test and not before.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return false;
  (void)r.release();  // owned by sig now
  (void)s.release();
  // Starting from null makes i2d_ECDSA_SIG allocate the buffer itself. Its length varies with the
  // numbers: DER drops leading zero bytes and adds one where the top bit is set, so at most 2 + 2
  // * (2 + 33) = 72 bytes here.
  unsigned char* der = nullptr;
  const int tamanhoDer = i2d_ECDSA_SIG(sig.get(), &der);
  dono<unsigned char> donoDer(der);
  if (tamanhoDer <= 0) return false;
  dono<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k.get()) != 1) return false;
  // Only 1 means a match: a mismatch gives 0 and an error may give a negative value, which a plain
  // truth test would accept.
  return EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(tamanhoDer),
                          reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size()) == 1;
}

}  // namespace brasaforte
