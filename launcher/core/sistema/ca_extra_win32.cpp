// The extra certificate authorities on CryptoAPI (ca_extra.hpp): the bundle in a memory store of its
// own, and the check of a server's chain against it. Reads the caExtra bundle.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>  // SECURITY_FLAG_IGNORE_UNKNOWN_CA

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ca_extra.hpp"
#include "constantes.hpp"
#include "politica_http.hpp"
#include "texto_win32.hpp"

namespace brasaforte {
namespace {

struct fechaLoja {
  void operator()(HCERTSTORE h) const { CertCloseStore(h, 0); }
};
struct liberaCadeia {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};

using lojaCa = std::unique_ptr<void, fechaLoja>;

// Filled on the first call and kept, success or failure, until the process ends. Callers share
// this one store and must not close it.
const resultado<lojaCa>& certificadosExtras() {
  static const resultado<lojaCa> loja = []() -> resultado<lojaCa> {
    const std::string nome(caExtra);
    std::ifstream f(caminhoUtf8(nome), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    const std::string pem = s.str();
    const std::string erro = textoErroHttp(erroHttp::caExtraIlegivel, nome);
    if (!f || pem.empty()) return falha(erro);
    lojaCa l(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!l) return falha(erro);
    int lidos = 0;
    constexpr std::string_view inicio = "-----BEGIN CERTIFICATE-----", fim = "-----END CERTIFICATE-----";
    // One BEGIN/END block per turn; text between blocks is skipped, and a block without its END
    // line ends the search. The next search starts at the END marker just used, so it always moves
    // forward.
    for (std::size_t i = pem.find(inicio); i != std::string::npos; i = pem.find(inicio, i)) {
      const auto j = pem.find(fim, i);
      if (j == std::string::npos) break;
      const std::string bloco = pem.substr(i, j + fim.size() - i);
      DWORD n = 0;
      // The first call, without a buffer, only asks for the decoded size; the second decodes. A
      // block that fails either step is left out without failing the rest.
      if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()), CRYPT_STRING_BASE64HEADER, nullptr, &n,
                               nullptr, nullptr)) {
        std::vector<BYTE> der(n);
        // With CERT_STORE_ADD_USE_EXISTING a repeated certificate succeeds and is counted again,
        // so `lidos` only tells none from some.
        if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                 &n, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(l.get(), X509_ASN_ENCODING, der.data(), n, CERT_STORE_ADD_USE_EXISTING,
                                             nullptr))
          ++lidos;
      }
      i = j;
    }
    if (lidos == 0) return falha(erro);
    return l;
  }();
  return loja;
}

}  // namespace

resultado<> caExtraLegivel() {
  if (const auto& l = certificadosExtras(); !l) return std::unexpected(l.error());
  return {};
}

// WinHTTP itself was told to let the unknown root through; every other check stays its own.
bool confiavelComCaExtra(const void* certificado, const std::string& host) {
  const auto& loja = certificadosExtras();
  if (!loja) return false;
  const auto servidor = static_cast<PCCERT_CONTEXT>(certificado);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT bruta = nullptr;
  // The extra store only offers certificates to build the chain with; it grants no trust. A chain
  // ending at an extra authority therefore still reports an untrusted root, which the next step
  // settles.
  if (!CertGetCertificateChain(nullptr, servidor, nullptr, loja->get(), &para, 0, nullptr, &bruta)) return false;
  std::unique_ptr<const CERT_CHAIN_CONTEXT, liberaCadeia> cadeia(bruta);
  const DWORD erros = cadeia->TrustStatus.dwErrorStatus;
  // The status is a set of bits, so the comparison is for equality: an untrusted root (0x20) that
  // comes with an expired certificate (0x01) gives 0x21 and is refused.
  if (erros != CERT_TRUST_NO_ERROR) {
    if (erros != CERT_TRUST_IS_UNTRUSTED_ROOT || cadeia->cChain < 1 || cadeia->rgpChain[0]->cElement < 1) return false;
    const CERT_SIMPLE_CHAIN* simples = cadeia->rgpChain[0];
    // The server's certificate is element 0 and the chain's end is the last: with 3 elements,
    // index 2.
    PCCERT_CONTEXT raiz = simples->rgpElement[simples->cElement - 1]->pCertContext;
    PCCERT_CONTEXT achado = CertFindCertificateInStore(loja->get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, raiz, nullptr);
    if (!achado) return false;
    CertFreeCertificateContext(achado);
  }
  std::wstring nome = largo(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // The unknown root is excused only when it was found in the extra store above. The host name is
  // still checked, against pwszServerName.
  ssl.fdwChecks = erros == CERT_TRUST_NO_ERROR ? 0 : SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  ssl.pwszServerName = nome.data();
  CERT_CHAIN_POLICY_PARA politica{};
  politica.cbSize = sizeof politica;
  politica.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS estado{};
  estado.cbSize = sizeof estado;
  // The call's own result only says that the check could run; the verdict is in dwError, so both
  // are needed.
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, cadeia.get(), &politica, &estado) && estado.dwError == 0;
}

}  // namespace brasaforte
