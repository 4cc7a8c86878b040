// Where the launcher is and where its data goes. Platform-free interface; the backend is
// caminhos_<plataforma>.cpp.
#pragma once

#include <filesystem>

namespace brasaforte {

// Full path of the running executable, empty when the system does not tell. Read it once at start-up
// and keep it: after a self-update the file at that path is another executable.
std::filesystem::path exeAtual();

// The base of the data folder (the launcher joins "Brasaforte" to it): LOCALAPPDATA when set and not
// empty; else, on Linux, XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is absolute;
// else the folder that holds `exe`.
std::filesystem::path pastaBase(const std::filesystem::path& exe);
// The same with exeAtual().
std::filesystem::path pastaBase();

}  // namespace brasaforte
