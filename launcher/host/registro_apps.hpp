// The launcher's own entry in the system's list of installed programs, which its installer made
// ("Apps & features" on Windows). After a self-update the entry shows the version that now runs.
// Touches only that entry, and only when it exists.
#pragma once

#include <filesystem>
#include <string_view>

namespace brasaforte {

// When the entry of this install exists (its install folder is the folder that holds `exe`), sets its
// shown version to `versao`. Creates no entry; every failure is ignored (best effort, like the other
// start-up chores). On Linux it does nothing: a packaged install is recorded by the package manager.
void anotarVersaoInstalada(const std::filesystem::path& exe, std::string_view versao);

}  // namespace brasaforte
