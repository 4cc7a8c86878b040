// This launcher runs on Windows x86-64 as a GUI program: only such a program may replace it.
#include "formato.hpp"

namespace brasaforte {

resultado<void> programaDaqui(const inicioArquivo& arquivo) { return programaWindows(arquivo); }

}  // namespace brasaforte
