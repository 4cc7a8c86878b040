// This launcher runs on Windows x86-64 as a GUI program: only such a program may replace it.
#include "formato.hpp"

namespace brasaforte {

resultado<void> programaDaqui(std::string_view inicio) { return programaWindows(inicio); }

}  // namespace brasaforte
