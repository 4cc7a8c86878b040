// The extra certificate authorities built into the executable (caExtra, a PEM bundle): read once, and
// trusted beside the system's roots for https. Private to the HTTP client; each platform's file reads
// the bundle and answers only its own function below.
#pragma once

#include <string>

#include "resultado.hpp"

namespace brasaforte {

// Whether the bundle could be read (at the first call, once): its failure text otherwise, which then
// fails every https request. Only asked when caExtra is set.
resultado<> caExtraLegivel();

// Linux (OpenSSL): adds the bundle's certificates to the store of `contextoSsl` (an SSL_CTX), beside the
// system roots already there. false when the bundle is unreadable.
bool adicionarCaExtra(void* contextoSsl);

// Windows (CryptoAPI): whether the server's certificate `certificado` (a PCCERT_CONTEXT) is trusted with
// the bundle as more roots: a chain whose only fault is an untrusted root, that root one of the bundle's,
// and the SSL policy (name, dates, usage) passing for `host`.
bool confiavelComCaExtra(const void* certificado, const std::string& host);

}  // namespace brasaforte
