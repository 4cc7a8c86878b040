// The launcher's fixed texts for the player that more than one file needs.
#pragma once

#include <string_view>

namespace brasaforte {

inline constexpr std::string_view prefixoSemListener = "Não foi possível iniciar o launcher: ";

}  // namespace brasaforte
