// The two file steps of the self-update: the verified download and the executable swap.
#pragma once

#include <filesystem>
#include <string_view>

#include "arquivos.hpp"
#include "http.hpp"
#include "resultado.hpp"

namespace brasaforte {

// Downloads `url` (limiteCopia) into `path` and into SHA-256 in one pass; keeps the file only when it
// has at most limiteDownload bytes and its digest equals `digest` (letter case ignored). The file gets
// the permission bits of the running executable. Fails without writing while another job, in this
// process or another, is writing `path`; never writes through a link planted at `path`. The verified
// file is returned still open and locked, synced to disk: the swap installs this very file.
resultado<arquivo> baixarVerificado(const clienteHttp& cliente, std::string_view url, std::string_view digest,
                                    const std::filesystem::path& path);

// Puts the file `novo` (open and locked, as baixarVerificado returns it) in the place of `exe`, keeping
// the previous executable as `exe` + ".old", and closes it. Only that very file is installed: when
// `novo.caminho()` no longer names it, nothing is renamed. The path `exe` holds a runnable executable
// at every instant, even if the process dies midway.
resultado<void> substituirExe(const std::filesystem::path& exe, arquivo novo);

}  // namespace brasaforte
