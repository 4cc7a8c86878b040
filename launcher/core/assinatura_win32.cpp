// The Ed25519 check on Windows. The system's cryptography offers no Ed25519 to every Windows version the
// launcher supports, and a hand-written one is not an option: a build with a release key therefore
// refuses every manifest ("assinatura inválida") rather than install one it cannot check. A build
// without the key never calls this.
#include "assinatura.hpp"

namespace brasaforte {

bool ed25519Confere(const chavePublica&, std::string_view, std::span<const unsigned char>) { return false; }

}  // namespace brasaforte
