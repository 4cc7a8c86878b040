// Starting other programs: the game process, the browser opener, the restarted launcher.
// Platform-free interface; the backend is processo_<plataforma>.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "resultado.hpp"

namespace brasaforte {

// Whether the child's first window is shown as it asks, or hidden (Windows; Linux has no such hint).
enum class janelaProcesso { normal, oculta };

// Starts `programa` (an absolute path) with `argumentos` (UTF-8) after the program name, in the folder
// `pasta` (empty: the launcher's current folder), with the launcher's environment and the null device as
// standard input, output and error. Does not wait and keeps nothing of the child, which never becomes a
// zombie of the launcher (Windows: no handle kept). The error is a Portuguese text for the user.
resultado<void> iniciarProcesso(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta, janelaProcesso janela = janelaProcesso::normal);

// The first executable file called `nome` in the folders of PATH, in order. Only absolute entries
// are searched: empty and relative ones (".", "bin") are skipped, so the current folder never counts.
// Windows: each folder is tried with `nome` as given when it already ends in one of PATHEXT's
// extensions, then with each of them (".COM;.EXE;.BAT;.CMD" when PATHEXT is unset).
resultado<std::filesystem::path> acharNoPath(std::string_view nome);

}  // namespace brasaforte
