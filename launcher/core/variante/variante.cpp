// The settings that differ between the executables of one build; compiled once per variant.
#include <cstdlib>

#include "constantes.hpp"

namespace brasaforte {

extern const std::string_view versaoAtual = BRASAFORTE_VERSAO;

// A key made during the build (the demo's) comes in a generated file holding the string literal.
#ifdef BRASAFORTE_CHAVE_GERADA
extern const std::string_view chaveAtualizacao =
#include BRASAFORTE_CHAVE_GERADA
    ;
#else
extern const std::string_view chaveAtualizacao = BRASAFORTE_CHAVE_ATUALIZACAO;
#endif

// The bundle's path behind its mark (constantes.hpp); an object of its own, kept whole in the executable.
extern const char caExtraMarcado[];
const char caExtraMarcado[] = BRASAFORTE_MARCA_CA_EXTRA BRASAFORTE_CA_EXTRA;
static constexpr std::string_view caExtraCompilado =
    std::string_view(caExtraMarcado, sizeof caExtraMarcado - 1).substr(marcaCaExtra.size());

#ifdef BRASAFORTE_CA_DO_AMBIENTE
// Test variants only: a test that runs this program as another user, who cannot reach the build's own
// folder, hands it a copy of the certificates through the environment.
static std::string_view caExtraDaVariante() {
  const char* copia = std::getenv("BRASAFORTE_TESTE_CA_EXTRA");
  return copia != nullptr && *copia != '\0' ? std::string_view(copia) : caExtraCompilado;
}
extern const std::string_view caExtra = caExtraDaVariante();
#else
extern const std::string_view caExtra = caExtraCompilado;
#endif

}  // namespace brasaforte
