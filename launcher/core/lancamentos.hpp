// The releases refused because they cannot run on this machine, kept in the data folder, so that no copy
// of the launcher sharing that folder downloads one of them again. Only refusals are kept: a release that
// was installed is recognised by the running executable's own digest, so a reinstalled older copy, or a
// second copy, still updates.
#pragma once

#include <filesystem>
#include <string>

#include "resultado.hpp"

namespace brasaforte {

// One release as a manifest names it: the version text and the digest.
struct lancamento {
  std::string Versao;
  std::string SHA256;
};

// The record file in the data folder.
std::filesystem::path arquivoLancamentos(const std::filesystem::path& dataDir);

// How many releases the record keeps; the oldest go first.
inline constexpr std::size_t maxLancamentos = 32;

// Whether `l` was refused before: the same digest (letter case ignored) under a version that reads as the
// same four numbers (versaoLida). A missing or unreadable record (or anything but a regular file at its
// name, which is never waited on) counts as empty; from a damaged one, every entry that can still be read
// counts.
bool jaRecusado(const std::filesystem::path& dataDir, const lancamento& l);

// Whether the record can be written at all: an error when its name holds a folder, which no write can
// replace (the update would then download a refused release again at every start).
resultado<void> registroGravavel(const std::filesystem::path& dataDir);

// Adds `l` to the record, keeping every entry that could be read and at most maxLancamentos, and replaces
// the file whole (a crash leaves the old record or the new one, and at most a temporary file that the next
// write replaces). The version is kept as the four numbers it reads as, so an entry stays small whatever
// the manifest said; a digest that is not 64 hexadecimal digits is refused.
resultado<void> registrarRecusado(const std::filesystem::path& dataDir, const lancamento& l);

}  // namespace brasaforte
