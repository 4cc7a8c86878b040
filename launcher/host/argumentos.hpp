// The process's command-line arguments after the program name, in UTF-8. Platform-free interface; the
// backend is argumentos_<plataforma>.cpp.
#pragma once

#include <string>
#include <vector>

namespace brasaforte {

// Linux: argv[1..] as given. Windows: the process's own command line (GetCommandLineW) split by the
// standard Windows rules (CommandLineToArgvW); `argc` and `argv` are not used there.
std::vector<std::string> argumentosDoProcesso(int argc, char** argv);

}  // namespace brasaforte
