// A release file judged as players' launchers would judge it, shared by the publisher's tools: the
// checker (brasaforte-conferir) refuses a published file for these reasons and the signing tool
// (brasaforte-assinar) refuses to sign one. Reads files only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte::lancamento {

// A platform's launcher: the manifest it reads (below the site's root) and the programs it installs.
struct plataforma {
  std::string_view nome;       // as the tools print it: "Windows", "Linux"
  std::string_view opcao;      // as --plataforma takes it: "windows", "linux"
  std::string_view manifesto;  // "launcher/versao.json", "launcher/linux/versao.json"
  // The launcher's format check of that platform on the file at the path (its first bytes and size).
  resultado<void> (*programa)(const std::filesystem::path& arquivo);
};
extern const plataforma plataformas[2];  // Windows first

// By its --plataforma name; nullptr for any other.
const plataforma* plataformaChamada(std::string_view opcao);
// The platform whose program format the file's first bytes have (PE: Windows, ELF: Linux); nullptr when
// neither.
const plataforma* plataformaDoInicio(std::string_view inicio);

// The first bytes of a file, as many as the format check reads ("" when it cannot be read).
std::string inicioDe(const std::filesystem::path& arquivo);

// Why a launcher for `pl` at `versao` would break players, in Portuguese, or nothing:
//   - not a program for that platform and processor (the launcher refuses it before the swap);
//   - a test or demo build, which trusts the stand-in site's certificate authority: compiled in as a
//     path that players do not have, it would reach the official site no more;
//   - a build at another version (the version is compiled in): players would download it once and then
//     stay on the version it carries, or download it again at every start.
// Each reason is the first thing a sentence ends with: "o arquivo " + reason.
// `deTeste`: a test build is let through (the signing tool's --compilacao-de-teste, for the stand-in).
resultado<void> conferirArquivo(const std::filesystem::path& arquivo, std::string_view versao,
                                const plataforma& pl, bool deTeste = false);

}  // namespace brasaforte::lancamento
