// Starting other programs: the game process, the browser opener, the restarted launcher.
// Platform-free interface; the backend is processo_<plataforma>.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "resultado.hpp"

namespace brasaforte {

// Starts `programa` (an absolute path) with `argumentos` after the program name, in the folder `pasta`
// (empty: the launcher's current folder), with the launcher's environment and the null device as
// standard input, output and error. Does not wait and keeps nothing of the child, which never becomes a
// zombie of the launcher. The error is a Portuguese text for the user.
resultado<void> iniciarProcesso(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta);

// The first executable file called `nome` in the folders of PATH, in order. Only absolute entries
// are searched: empty and relative ones (".", "bin") are skipped, so the current folder never counts.
resultado<std::filesystem::path> acharNoPath(std::string_view nome);

}  // namespace brasaforte
