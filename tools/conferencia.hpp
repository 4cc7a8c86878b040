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
// The verdict on each platform's manifest present in the folder (one of them at least must be).
parecer manifesto(const std::filesystem::path& pasta, const launcherAlvo& alvo);

}  // namespace brasaforte::conferencia
