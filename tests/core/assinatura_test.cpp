// Signed releases: which manifests a build with a signing key accepts. Real ECDSA P-256 keys and
// signatures made here with OpenSSL, turned into the forms the publisher's tool prints (the key as its
// uncompressed point, the signature as r || s).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assinatura.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

// One deleter serves the four OpenSSL types this file owns: unique_ptr calls it with its own
// pointer type and overload resolution picks the matching free function. A new owned type needs
// its own overload here.
struct libera {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
  void operator()(BIGNUM* b) const { BN_free(b); }
};

// A publisher's key pair.
class editor {
 public:
  // Every editor generates a fresh random pair, so two of them hold unrelated keys and no
  // signature is the same from one run to the next.
  editor() : k_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}
  std::string publica() const {
    // Both pointers start null so that EVP_PKEY_get_bn_param allocates the numbers; the caller
    // then owns them, hence the unique_ptrs right after.
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    EVP_PKEY_get_bn_param(k_.get(), OSSL_PKEY_PARAM_EC_PUB_X, &x);
    EVP_PKEY_get_bn_param(k_.get(), OSSL_PKEY_PARAM_EC_PUB_Y, &y);
    std::unique_ptr<BIGNUM, libera> dx(x), dy(y);
    chavePublica p{};
    p[0] = 0x04;
    // The padded form fills on the left with zeros. A coordinate with a zero top byte would
    // otherwise come out shorter and leave its bytes misaligned in the point.
    BN_bn2binpad(x, p.data() + 1, tamanhoCoordenada);
    BN_bn2binpad(y, p.data() + 1 + tamanhoCoordenada, tamanhoCoordenada);
    return hexadecimal(p.data(), p.size());
  }
  // Signs m with SHA-256 and turns OpenSSL's DER result into r followed by s, each at a fixed
  // width.
  std::vector<unsigned char> assinarBruto(const std::string& m) const {
    std::unique_ptr<EVP_MD_CTX, libera> ctx(EVP_MD_CTX_new());
    std::vector<unsigned char> der(128);
    // n goes in as the room available and comes back as the length written; the DER length varies
    // with r and s, so the parser below must get n, not der.size().
    std::size_t n = der.size();
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k_.get());
    EVP_DigestSign(ctx.get(), der.data(), &n, reinterpret_cast<const unsigned char*>(m.data()), m.size());
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a copy.
    const unsigned char* p = der.data();
    std::unique_ptr<ECDSA_SIG, libera> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(n)));
    std::vector<unsigned char> rs(tamanhoAssinatura);
    // The get0 calls lend numbers that sig still owns; freeing them here would free them twice.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs.data(), tamanhoCoordenada);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs.data() + tamanhoCoordenada, tamanhoCoordenada);
    return rs;
  }
  std::string assinar(const versaoInfo& v) const { return codificarBase64(assinarBruto(textoAssinado(v))); }

 private:
  std::unique_ptr<EVP_PKEY, libera> k_;
};

// 64 hex digits ending in '0', so the row that sets digit 63 to '1' really changes the digest.
const std::string digestNovo = std::string(32, 'a') + std::string(32, '0');
const versaoInfo lancamento102{"1.0.2", "https://brasaforte.com.br/downloads/brasaforte-1.0.2", digestNovo, {}};

versaoInfo com(versaoInfo v, std::string assinatura) {
  v.Assinatura = std::move(assinatura);
  return v;
}

TEST(Assinatura, OnlyTheBuildsKeyOverTheseVeryTextsIsAccepted) {
  const editor nosso, outro;
  const std::string chave = nosso.publica();
  const std::string certa = nosso.assinar(lancamento102);
  // Applies the change after signing: the signature stays the one made for the unchanged manifest.
  auto mudado = [&](auto mudar) {
    versaoInfo v = com(lancamento102, certa);
    mudar(v);
    return v;
  };
  versaoInfo antigo = lancamento102;
  antigo.Versao = "1.0.0";
  const std::string assinaturaAntiga = nosso.assinar(antigo);
  std::string comNenhumBit = certa;
  // The replacement is still a base64 letter, so the text decodes to 64 bytes and the refusal has
  // to come from the signature check itself, not from the decoding.
  comNenhumBit[10] = comNenhumBit[10] == 'A' ? 'B' : 'A';
  const auto curta = nosso.assinarBruto(textoAssinado(lancamento102));

  struct {
    const char* nome;
    versaoInfo manifesto;
    std::string chave;
    bool aceito;
  } casos[] = {
      {"a chave certa", com(lancamento102, certa), chave, true},
      {"a chave certa em maiúsculas", com(lancamento102, certa), [&] {
         std::string c = chave;
         // toupper is undefined for negative values, hence the cast to unsigned char first.
         for (char& x : c) x = static_cast<char>(std::toupper(static_cast<unsigned char>(x)));
         return c;
       }(), true},
      {"outra chave", com(lancamento102, outro.assinar(lancamento102)), chave, false},
      {"versão mudada", mudado([](versaoInfo& v) { v.Versao = "1.0.3"; }), chave, false},
      {"versão com um espaço a mais", mudado([](versaoInfo& v) { v.Versao += " "; }), chave, false},
      {"URL mudada", mudado([](versaoInfo& v) { v.URL = "https://brasaforte.com.br/downloads/outro"; }), chave, false},
      {"digest mudado", mudado([](versaoInfo& v) { v.SHA256[63] = '1'; }), chave, false},
      {"sem assinatura", lancamento102, chave, false},
      {"base64 com caracteres de fora", com(lancamento102, "!!" + certa.substr(2)), chave, false},
      {"base64 com quebra de linha", com(lancamento102, certa.substr(0, 44) + "\n" + certa.substr(44)), chave, false},
      {"base64 sem o enchimento", com(lancamento102, certa.substr(0, certa.size() - 2)), chave, false},
      {"assinatura com um byte a menos",
       com(lancamento102, codificarBase64(std::span(curta).first(tamanhoAssinatura - 1))), chave, false},
      {"assinatura alterada", com(lancamento102, comNenhumBit), chave, false},
      // A valid signature of an older release, replayed in a manifest that names a newer version.
      {"assinatura da 1.0.0 reaproveitada na 1.0.2", com(lancamento102, assinaturaAntiga), chave, false},
      // Without the setting the digest alone is checked, as before signing existed.
      {"build sem chave, sem assinatura", lancamento102, "", true},
      {"build sem chave, assinatura qualquer", com(lancamento102, "xyz"), "", true},
      {"chave do build malformada", com(lancamento102, certa), chave.substr(1), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = conferirAssinatura(c.manifesto, c.chave);
    EXPECT_EQ(r.has_value(), c.aceito);
    // Every refusal gives the same text, whether the key, the base64, the length or the signature
    // is at fault.
    if (!r) {
      EXPECT_EQ(r.error(), "assinatura inválida");
    }
  }
}

TEST(Assinatura, SignedTextIsVersionUrlAndDigestOnLinesOfTheirOwn) {
  // Newlines only separate the three fields; none follows the digest.
  EXPECT_EQ(textoAssinado(lancamento102), "1.0.2\nhttps://brasaforte.com.br/downloads/brasaforte-1.0.2\n" + digestNovo);
}

// "Zg==" and "Zh==" differ only in the four bits the padding discards (g is 100000, h is 100001),
// so a lax decoder would read both as "f". Only the spelling with zero bits there is accepted.
TEST(Base64, DecodesOnlyCanonicalStandardBase64) {
  struct {
    const char* texto;
    // nullopt means the text must be refused; an empty string is a successful decoding to no
    // bytes.
    std::optional<std::string> bytes;
  } casos[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zh==", std::nullopt},    // bits left over by the padding
      {"Zm9=", std::nullopt},
      {"Zg=", std::nullopt},     // not a whole block
      {"Zg", std::nullopt},
      {"Z===", std::nullopt},
      {"=Zg=", std::nullopt},
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm 9", std::nullopt},
      {"-_-_", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto r = decodificarBase64(c.texto);
    ASSERT_EQ(r.has_value(), c.bytes.has_value());
    if (r) {
      EXPECT_EQ(std::string(r->begin(), r->end()), *c.bytes);
      // Encoding the result must give back the very same text, which holds only if each accepted
      // text is the single spelling of its bytes.
      EXPECT_EQ(codificarBase64(*r), c.texto);
    }
  }
}

}  // namespace
}  // namespace brasaforte
