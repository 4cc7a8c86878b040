// The extra certificate authorities on OpenSSL (ca_extra.hpp). Reads the caExtra bundle.
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ca_extra.hpp"
#include "constantes.hpp"
#include "politica_http.hpp"

namespace brasaforte {
namespace {

struct liberaX509 { void operator()(X509* p) const { X509_free(p); } };
struct liberaBio { void operator()(BIO* p) const { BIO_free(p); } };

using listaCa = std::vector<std::unique_ptr<X509, liberaX509>>;

// The bundle is read once, on the first call, and the outcome is kept for the life of the process,
// a failure included: a file changed later is not seen.
const resultado<listaCa>& certificadosExtras() {
  static const resultado<listaCa> lista = []() -> resultado<listaCa> {
    std::ifstream f{std::string(caExtra), std::ios::binary};
    std::ostringstream s;
    s << f.rdbuf();
    std::string pem = s.str();
    // A file that cannot be opened shows in `f`, an empty one only in `pem`.
    if (!f || pem.empty()) return falha(erroHttp::caExtraIlegivel, caExtra);
    std::unique_ptr<BIO, liberaBio> b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // The BIO reads `pem` in place, so `pem` must outlive it. The loop stops at the first null, be
    // it the end or a block that does not parse.
    listaCa l;
    while (X509* c = b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr) l.emplace_back(c);
    if (l.empty()) return falha(erroHttp::caExtraIlegivel, caExtra);
    return l;
  }();
  return lista;
}

}  // namespace

resultado<> caExtraLegivel() {
  if (const auto& l = certificadosExtras(); !l) return std::unexpected(l.error());
  return {};
}

bool adicionarCaExtra(void* contextoSsl) {
  const auto& lista = certificadosExtras();
  if (!lista) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contextoSsl));
  // The store takes its own reference, so the list can serve further contexts.
  for (const auto& c : *lista) X509_STORE_add_cert(store, c.get());  // a duplicate is harmless
  return true;
}

}  // namespace brasaforte
