// Where a file that a page offers for download is saved: only inside the player's Downloads folder,
// under a name of its own that replaces nothing. The naming rules are portable; the exclusive creation
// of the file is downloads_posix.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// The name a download is saved under, from the one the site suggests (rules, with examples):
// - only the last path part: "../../.ssh/authorized_keys" → "authorized_keys", "a\b.txt" → "b.txt";
// - no control characters (C0, DEL, C1) and no invisible format characters that could make
//   "foto" U+202E "gpj.exe" show as "fotoexe.jpg": they are dropped; an invalid UTF-8 byte becomes "_";
// - no dot at the start (".bashrc" → "bashrc") and no white space around it;
// - at most `limiteNomeDownload` bytes, cut at a character boundary and keeping a short extension;
// - nothing left: "arquivo".
std::string nomeDownload(std::string_view sugerido);

inline constexpr std::size_t limiteNomeDownload = 200;  // bytes; leaves room for " (9999)" under 255

// The n-th free name to try after `nome` itself: "relatorio.odt", 2 → "relatorio (2).odt";
// "LEIA-ME" → "LEIA-ME (2)"; a ".tar.*" pair stays together: "mapas.tar.gz" → "mapas (2).tar.gz".
std::string nomeNumerado(std::string_view nome, int n);

// The player's Downloads folder: `especial` (the desktop's own setting, may be empty) when it is an
// absolute folder other than `home` itself, else `home`/Downloads. An error when `home` is not an
// absolute path: there is then no safe place to save.
resultado<std::filesystem::path> pastaDownloads(const std::filesystem::path& home,
                                                const std::filesystem::path& especial);

// Creates `pasta` when missing and, in it, a new empty file under the first of nomeDownload(sugerido),
// "… (1)", "… (2)", … that names nothing yet (no file, folder or link of that name). The file is created
// exclusively, so nothing that exists is ever opened, replaced or removed; it is then the caller's to
// fill. Returns its path.
resultado<std::filesystem::path> reservarDownload(const std::filesystem::path& pasta, std::string_view sugerido);

inline constexpr int tentativasDownload = 10000;  // "nome (1)" … "nome (9999)", then an error

}  // namespace brasaforte
