// launcher.ini beside the executable, and the rule for an acceptable community link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brasaforte {

// The community link from `path` (last acceptable "discord" line), or discordPadrao. Never fails.
// One UTF-8 byte-order mark at the start of the file is skipped. Lines end at LF, a CR before it is dropped; a line whose text (without LF and CR) is longer than
// limiteLinhaIni bytes ends the reading, as does a read error. Keys are lower-cased in ASCII only.
std::string lerIni(const std::filesystem::path& path);

// True for an https URL without user information on one of hostsDiscord. Pure.
bool discordOk(std::string_view texto);

// An accepted link as the page and the link opener take it: trimmed, with its scheme in lower case
// ("HTTPS://discord.gg/x" passes discordOk, but both want "https://"). The rest keeps its letter case.
std::string linkNormalizado(std::string_view texto);

}  // namespace brasaforte
