// This launcher runs on Linux x86-64: only such a program may replace it.
#include "formato.hpp"

namespace brasaforte {

resultado<void> programaDaqui(std::string_view inicio) { return programaLinux(inicio); }

}  // namespace brasaforte
