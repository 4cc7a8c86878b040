// The releases this launcher has installed, kept in the data folder, so that no release is installed
// twice: a manifest whose file turns out to be the running version would otherwise be downloaded and
// restarted into at every start.
#pragma once

#include <filesystem>
#include <string>

#include "resultado.hpp"

namespace brasaforte {

// One release as a manifest names it: the version text and the digest (lower case).
struct lancamento {
  std::string Versao;
  std::string SHA256;
};

// The record file in the data folder.
std::filesystem::path arquivoLancamentos(const std::filesystem::path& dataDir);

// How many releases the record keeps; the oldest go first.
inline constexpr std::size_t maxLancamentos = 32;

// Whether `l` was installed before. A missing or unreadable record counts as empty.
bool jaInstalado(const std::filesystem::path& dataDir, const lancamento& l);

// Adds `l` to the record, replacing the file whole (a crash leaves the old record or the new one).
resultado<void> registrarInstalado(const std::filesystem::path& dataDir, const lancamento& l);

}  // namespace brasaforte
