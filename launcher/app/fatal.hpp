// The one report path before a page exists: an error box, then the process ends with status 1.
#pragma once

#include <string_view>

namespace brasaforte {

// Shows `texto` in the error box and ends the process with status 1 at once, without clean-up.
[[noreturn]] void fatal(std::string_view texto);

}  // namespace brasaforte
