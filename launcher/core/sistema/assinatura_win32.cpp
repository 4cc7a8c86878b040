// ECDSA P-256 verification on BCrypt: the key imported as an ECC public blob (X and Y after the header;
// the import refuses a point off the curve), the SHA-256 digest of the message verified against the
// r || s signature, which is already the form BCrypt takes.
#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "assinatura.hpp"
#include "sha256.hpp"

namespace brasaforte {

namespace {
struct fechaAlgoritmo {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct destroiChave {
  void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};
using algoritmo = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, fechaAlgoritmo>;
using chaveBcrypt = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, destroiChave>;

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The raw SHA-256 of `mensagem`, through the launcher's own digest (also BCrypt).
bool resumo(std::string_view mensagem, std::array<unsigned char, 32>& saida) {
  auto h = sha256::iniciar();
  if (!h || !h->acrescentar(mensagem)) return false;
  auto hex = h->concluir();
  if (!hex || hex->size() != 2 * saida.size()) return false;
  for (std::size_t i = 0; i < saida.size(); ++i) {
    const int a = valorHex((*hex)[2 * i]), b = valorHex((*hex)[2 * i + 1]);
    if (a < 0 || b < 0) return false;
    saida[i] = static_cast<unsigned char>(a * 16 + b);
  }
  return true;
}
}  // namespace

bool p256Confere(const chavePublica& chave, std::string_view mensagem, std::span<const unsigned char> assinatura) {
  if (assinatura.size() != tamanhoAssinatura || chave[0] != 0x04) return false;
  BCRYPT_ALG_HANDLE a = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&a, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) return false;
  algoritmo alg(a);
  std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * tamanhoCoordenada);
  const BCRYPT_ECCKEY_BLOB cabecalho{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, static_cast<ULONG>(tamanhoCoordenada)};
  std::memcpy(blob.data(), &cabecalho, sizeof cabecalho);
  std::memcpy(blob.data() + sizeof cabecalho, chave.data() + 1, 2 * tamanhoCoordenada);
  BCRYPT_KEY_HANDLE k = nullptr;
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &k, blob.data(),
                                          static_cast<ULONG>(blob.size()), 0)))
    return false;
  chaveBcrypt chaveImportada(k);
  std::array<unsigned char, 32> md{};
  if (!resumo(mensagem, md)) return false;
  std::array<unsigned char, tamanhoAssinatura> sig{};
  std::memcpy(sig.data(), assinatura.data(), sig.size());
  return BCRYPT_SUCCESS(BCryptVerifySignature(chaveImportada.get(), nullptr, md.data(), static_cast<ULONG>(md.size()),
                                              sig.data(), static_cast<ULONG>(sig.size()), 0));
}

}  // namespace brasaforte
