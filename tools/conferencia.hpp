// What the launcher would make of a folder laid out like the official site (noticias.json,
// launcher/config.json, the manifests of each platform, launcher/versao.json for Windows and
// launcher/linux/versao.json for Linux, and the downloads they name), judged with the launcher's own
// readers and rules. Used by brasaforte-conferir.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brasaforte::conferencia {

// The verdict on one document: lines for the operator, and whether the launcher would refuse it (or
// refuse what it leads to: the link, the update).
struct parecer {
  std::vector<std::string> linhas;
  bool recusado = false;
};

// The launcher the folder is judged for: the version it runs and the key its releases must be signed
// with ("" : none).
struct launcherAlvo {
  std::string versaoAtual;
  std::string chave;
};

parecer noticias(const std::filesystem::path& pasta);
parecer configuracao(const std::filesystem::path& pasta);
// The play page the JOGAR button opens: a warning when jogar/ is missing (never a refusal: the site may
// serve it from elsewhere).
parecer jogar(const std::filesystem::path& pasta);
// The verdict on each platform's manifest present in the folder (one of them at least must be), and on
// the download each names: refused also when it is not a program for that platform, a test build, or at
// another version (lancamento.hpp).
parecer manifesto(const std::filesystem::path& pasta, const launcherAlvo& alvo);

}  // namespace brasaforte::conferencia
