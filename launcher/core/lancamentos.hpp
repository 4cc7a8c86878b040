// The releases refused because they cannot run on this machine, kept in the data folder, so that no copy
// of the launcher sharing that folder downloads one of them again. Only refusals are kept: a release that
// was installed is recognised by the running executable's own digest, so a reinstalled older copy, or a
// second copy, still updates.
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

// Whether `l` was refused before. A missing or unreadable record (or anything but a regular file at its
// name, which is never waited on) counts as empty.
bool jaRecusado(const std::filesystem::path& dataDir, const lancamento& l);

// Adds `l` to the record, replacing the file whole (a crash leaves the old record or the new one, and at
// most a temporary file that the next write replaces).
resultado<void> registrarRecusado(const std::filesystem::path& dataDir, const lancamento& l);

}  // namespace brasaforte
