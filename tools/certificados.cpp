// Certificates of the stand-in site, made with OpenSSL: the build's CA, the site's leaf, and the bad
// leaves tests use to check refusals. Touches only the folder it is given.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "constantes.hpp"
#include "standin.hpp"

namespace brasaforte::standin {
namespace {

// Generates the P-256 keys and X.509 certificates for a local HTTPS site and exchanges them as PEM
// text. gerarCertificados makes a self-signed CA, signs the site's leaf with it and writes both to
// a folder, where lerCa and lerSite pick them up again. gerarFolha takes a CA pair in memory and
// returns a leaf with one chosen defect, writing nothing. Both describe the certificate in a
// pedidoCert and pass it to emitir, the one place that fills in and signs. The owning pointers
// free OpenSSL objects on every return, so raw pointers handed between functions are borrowed.
struct liberaChave { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct liberaX509 { void operator()(X509* p) const { X509_free(p); } };
struct liberaBio { void operator()(BIO* p) const { BIO_free(p); } };
struct liberaExt { void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); } };
using chave = std::unique_ptr<EVP_PKEY, liberaChave>;
using certificado = std::unique_ptr<X509, liberaX509>;
using bio = std::unique_ptr<BIO, liberaBio>;

// In seconds, the unit X509_gmtime_adj takes. The longest lifetime used here, 3650 days, is
// 315,360,000 seconds, which still fits a 32-bit long.
constexpr long umDia = 24 * 60 * 60;

// The pointer BIO_get_mem_data gives belongs to the BIO, so the bytes are copied out before the
// caller frees it.
std::string textoBio(BIO* b) {
  char* dados = nullptr;
  long n = BIO_get_mem_data(b, &dados);
  return std::string(dados, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The key is written without encryption (no cipher, no passphrase), so chaveDePem can read it back
// without asking for one.
resultado<parCertificado> emPem(X509* c, EVP_PKEY* k) {
  bio bc(BIO_new(BIO_s_mem())), bk(BIO_new(BIO_s_mem()));
  if (!bc || !bk || PEM_write_bio_X509(bc.get(), c) != 1 ||
      PEM_write_bio_PrivateKey(bk.get(), k, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return falha("não foi possível escrever o certificado em PEM");
  return parCertificado{textoBio(bc.get()), textoBio(bk.get())};
}

// BIO_new_mem_buf reads straight from `pem` without copying it, so the text has to outlive the
// BIO; the parsed key does not depend on it afterwards.
resultado<chave> chaveDePem(const std::string& pem) {
  bio b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  chave k(b ? PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!k) return falha("chave PEM ilegível");
  return k;
}

resultado<certificado> certificadoDePem(const std::string& pem) {
  bio b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  certificado c(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!c) return falha("certificado PEM ilegível");
  return c;
}

// Adds one extension from its text form. The context names both certificates because some values
// are computed from them: "hash" needs the subject's public key, "keyid:always" the issuer's key
// identifier. X509_add_ext stores a copy, so `e` is still freed here; -1 appends.
bool extensao(X509* c, X509* emissor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, emissor, c, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, liberaExt> e(X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor));
  return e && X509_add_ext(c, e.get(), -1) == 1;
}

// What varies between certificates; the defaults describe a usable leaf. Validity starts a day in
// the past so that a client whose clock runs slightly behind still accepts a new certificate.
struct pedidoCert {
  std::string nome;                 // subject CN
  std::string nomesAlternativos;    // subjectAltName value, "" for a CA
  bool ca = false;
  long inicio = -umDia;             // validity, seconds from now
  long fim = 825 * umDia;
};

// A certificate for `p` with key `k`, signed by `emissor`/`chaveEmissor` (itself when null).
resultado<certificado> emitir(const pedidoCert& p, EVP_PKEY* k, X509* emissor, EVP_PKEY* chaveEmissor) {
  // Clients may reject two certificates with the same issuer and serial. Starting from the clock
  // and counting up keeps serials distinct within a run: if the clock reads 1000, the CA gets 1000
  // and the leaf 1001.
  static std::atomic<long> serie{static_cast<long>(time(nullptr))};
  certificado c(X509_new());
  if (!c) return falha("X509_new");
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serie++);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), p.inicio);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), p.fim);
  X509_set_pubkey(c.get(), k);
  // This is the certificate's own name object, not a copy: the entries below change it in place
  // and it must not be freed.
  X509_NAME* nome = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Brasaforte local"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(p.nome.c_str()), -1, -1, 0);
  X509* assinante = emissor ? emissor : c.get();
  // Copies the signer's subject, so it has to come after the subject is filled in: for a
  // self-signed certificate the signer is `c` itself.
  X509_set_issuer_name(c.get(), X509_get_subject_name(assinante));
  bool ok = true;
  if (p.ca) {
    // Verifiers accept a certificate as an issuer only with CA:TRUE, and keyCertSign is what
    // permits its key to sign others.
    ok = extensao(c.get(), assinante, NID_basic_constraints, "critical,CA:TRUE") &&
         extensao(c.get(), assinante, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Clients match the host against the alternative names, so a leaf needs them even though the
    // CN holds the domain too.
    ok = extensao(c.get(), assinante, NID_basic_constraints, "critical,CA:FALSE") &&
         extensao(c.get(), assinante, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         extensao(c.get(), assinante, NID_ext_key_usage, "serverAuth") &&
         extensao(c.get(), assinante, NID_subject_alt_name, p.nomesAlternativos.c_str());
  }
  // Needs the public key set above. It also has to be present in a CA, because the authority
  // identifier of each leaf is taken from it.
  ok = ok && extensao(c.get(), assinante, NID_subject_key_identifier, "hash");
  if (emissor) ok = ok && extensao(c.get(), assinante, NID_authority_key_identifier, "keyid:always");
  if (!ok) return falha("extensão X509 recusada");
  // The signature covers everything set so far, so any later change to the certificate would
  // invalidate it. X509_sign returns the signature's length, hence the test for <= 0 rather than
  // for 1.
  if (X509_sign(c.get(), chaveEmissor ? chaveEmissor : k, EVP_sha256()) <= 0) return falha("X509_sign");
  return c;
}

std::string nomesDoSite() {
  std::string d(dominioOficial);
  return "DNS:" + d + ",DNS:www." + d + ",DNS:localhost,IP:127.0.0.1";
}

// Replaces an existing file. The stream is checked after close because buffered bytes may reach
// the disk only then, and a full disk would otherwise go unnoticed.
resultado<void> gravar(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f << texto;
  f.close();
  if (!f) return falha("não foi possível gravar " + arquivo.string());
  return {};
}

// An empty file is not an error here: it yields "", which fails later when the text is parsed as
// PEM.
resultado<std::string> ler(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) return falha("não foi possível ler " + arquivo.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Both halves must be readable: for "ca" these are ca.pem and ca.key. The text is returned
// unparsed, and nothing checks that the key belongs to the certificate.
resultado<parCertificado> lerPar(const std::filesystem::path& pasta, const char* base) {
  auto c = ler(pasta / (std::string(base) + ".pem"));
  if (!c) return std::unexpected(c.error());
  auto k = ler(pasta / (std::string(base) + ".key"));
  if (!k) return std::unexpected(k.error());
  return parCertificado{*c, *k};
}

}  // namespace

resultado<parCertificado> lerCa(const std::filesystem::path& pasta) { return lerPar(pasta, "ca"); }
resultado<parCertificado> lerSite(const std::filesystem::path& pasta) { return lerPar(pasta, "site"); }

// Everything is generated and converted in memory before the first write, so a failure up to that
// point leaves the folder's earlier files as they were. A run that succeeds replaces both pairs,
// so leaves issued by the previous CA no longer chain to the new one.
resultado<void> gerarCertificados(const std::filesystem::path& pasta) {
  std::error_code erro;
  std::filesystem::create_directories(pasta, erro);
  if (erro) return falha("não foi possível criar " + pasta.string());
  chave kCa(EVP_EC_gen("P-256")), kSite(EVP_EC_gen("P-256"));
  if (!kCa || !kSite) return falha("EVP_EC_gen");
  auto ca = emitir({.nome = "Brasaforte CA local", .nomesAlternativos = {}, .ca = true, .fim = 3650 * umDia}, kCa.get(), nullptr, nullptr);
  if (!ca) return std::unexpected(ca.error());
  auto folha = emitir({.nome = std::string(dominioOficial), .nomesAlternativos = nomesDoSite(), .ca = false}, kSite.get(),
                      ca->get(), kCa.get());
  if (!folha) return std::unexpected(folha.error());
  auto pCa = emPem(ca->get(), kCa.get());
  auto pSite = emPem(folha->get(), kSite.get());
  if (!pCa || !pSite) return falha("PEM");
  // The leaf goes in the bundle too: the web views trust server certificates one by one.
  for (auto [arquivo, texto] : {std::pair{"ca.key", &pCa->chave}, {"site.key", &pSite->chave}, {"ca.pem", &pCa->certificado},
                                {"site.pem", &pSite->certificado}}) {
    // Stops at the first failure; files already written stay.
    if (auto r = gravar(pasta / arquivo, *texto); !r) return r;
  }
  return gravar(pasta / "ca-extra.pem", pCa->certificado + pSite->certificado);
}

// Each kind spoils a single property and keeps the rest right, so a refusal can be put down to
// that property. The CA pair must parse even for the self-signed kind, which does not use it.
resultado<parCertificado> gerarFolha(const parCertificado& ca, folhaRuim tipo) {
  auto cCa = certificadoDePem(ca.certificado);
  if (!cCa) return std::unexpected(cCa.error());
  auto kCa = chaveDePem(ca.chave);
  if (!kCa) return std::unexpected(kCa.error());
  chave k(EVP_EC_gen("P-256"));
  if (!k) return falha("EVP_EC_gen");
  // Starts as a good leaf, so a new kind of folhaRuim needs its own case below or it would come
  // out valid.
  pedidoCert p{.nome = std::string(dominioOficial), .nomesAlternativos = nomesDoSite(), .ca = false};
  X509* emissor = cCa->get();
  EVP_PKEY* chaveEmissor = kCa->get();
  switch (tipo) {
    case folhaRuim::hostErrado:
      p.nome = "outro.invalid";
      p.nomesAlternativos = "DNS:outro.invalid";
      break;
    case folhaRuim::expirada:
      // Valid from 30 days ago until yesterday: a period that did exist but is over, so only the
      // expiry is wrong.
      p.inicio = -30 * umDia;
      p.fim = -umDia;
      break;
    case folhaRuim::autoassinada:
      // With no issuer, emitir names the leaf as its own issuer and signs with `k`, so it does not
      // chain to the CA despite correct names and dates.
      emissor = nullptr;
      chaveEmissor = nullptr;
      break;
  }
  auto c = emitir(p, k.get(), emissor, chaveEmissor);
  if (!c) return std::unexpected(c.error());
  return emPem(c->get(), k.get());
}

}  // namespace brasaforte::standin
