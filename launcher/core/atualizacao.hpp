// The two file steps of the self-update: the verified download and the executable swap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
// `progresso` hears the bytes received so far and the announced length (-1: not announced), on the
// transfer thread, paced by ritmoProgresso: at most every intervaloProgresso, and once for the last
// byte (when the announced length is reached, or when a body without one has ended).
using avisoProgresso = std::function<void(std::int64_t recebidos, std::int64_t total)>;
resultado<arquivo> baixarVerificado(const clienteHttp& cliente, std::string_view url, std::string_view digest,
                                    const std::filesystem::path& path, const avisoProgresso& progresso = {});

// Puts the file `novo` (open and locked, as baixarVerificado returns it) in the place of `exe`, keeping
// the previous executable as `exe` + ".old", and closes it. Only that very file is installed: when
// `novo.caminho()` no longer names it, nothing is renamed. The path `exe` holds a runnable executable
// at every instant, even if the process dies midway.
resultado<void> substituirExe(const std::filesystem::path& exe, arquivo novo);

// Undoes a swap whose new executable did not come up: `exe` + ".old" goes back to the name `exe`, in one
// rename that replaces the new file, so `exe` holds a whole program at every instant (the new one, then
// the previous one). The new executable must no longer be running (Windows cannot replace it before).
// Called by the launcher that made the swap, which runs from the previous executable: on Linux, when
// `.old` is gone or is another file, it is made again from this process's own image first (Windows
// never lets `.old` go while that launcher runs from it).
resultado<void> desfazerTroca(const std::filesystem::path& exe);

}  // namespace brasaforte
