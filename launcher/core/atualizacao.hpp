// The two file steps of the self-update: the verified download and the executable swap.
#pragma once

#include <filesystem>
#include <string_view>

#include "http.hpp"
#include "resultado.hpp"

namespace brasaforte {

// Downloads `url` (limiteCopia) into `path` and into SHA-256 in one pass; keeps the file only when it
// has at most limiteDownload bytes and its digest equals `digest` (letter case ignored). The file gets
// the permission bits of the running executable. Fails without writing while another job, in this
// process or another, is writing `path`.
resultado<void> baixarVerificado(const clienteHttp& cliente, std::string_view url, std::string_view digest,
                                 const std::filesystem::path& path);

// Puts `novo` in the place of `exe`, keeping the previous executable as `exe` + ".old". The path `exe`
// holds a runnable executable at every instant, even if the process dies midway.
resultado<void> substituirExe(const std::filesystem::path& exe, const std::filesystem::path& novo);

}  // namespace brasaforte
