// The settings that differ between the executables of one build; compiled once per variant.
#include <cstdlib>

#include "constantes.hpp"

namespace brasaforte {

extern const std::string_view versaoAtual = BRASAFORTE_VERSAO;

#ifdef BRASAFORTE_CA_DO_AMBIENTE
// Test variants only: a test that runs this program as another user, who cannot reach the build's own
// folder, hands it a copy of the certificates through the environment.
static std::string_view caExtraDaVariante() {
  const char* copia = std::getenv("BRASAFORTE_TESTE_CA_EXTRA");
  return copia != nullptr && *copia != '\0' ? std::string_view(copia) : std::string_view(BRASAFORTE_CA_EXTRA);
}
extern const std::string_view caExtra = caExtraDaVariante();
#else
extern const std::string_view caExtra = BRASAFORTE_CA_EXTRA;
#endif

}  // namespace brasaforte
