// Linux: the package manager keeps the record of an installed package, with its version; there is no
// entry of the launcher's own to update.
#include "registro_apps.hpp"

namespace brasaforte {

void anotarVersaoInstalada(const std::filesystem::path&, std::string_view) {}

}  // namespace brasaforte
