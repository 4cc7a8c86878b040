// The settings that differ between the executables of one build; compiled once per variant.
#include "constantes.hpp"

namespace brasaforte {

extern const std::string_view versaoAtual = BRASAFORTE_VERSAO;
extern const std::string_view caExtra = BRASAFORTE_CA_EXTRA;

}  // namespace brasaforte
