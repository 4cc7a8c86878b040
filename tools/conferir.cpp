// brasaforte-conferir: judges a folder laid out like the official site before it is published.
//   brasaforte-conferir [--versao-atual V] [--chave HEX] [--so-versao] PASTA
// reads PASTA/noticias.json, PASTA/launcher/config.json, PASTA/jogar/, the manifest of each platform present
// (PASTA/launcher/versao.json for Windows, PASTA/launcher/linux/versao.json for Linux) and the download each
// names (at the same path below PASTA), and prints what the launcher would do with each. By
// default it judges for the launcher of this build (its version and signing key). --so-versao judges the
// manifests and their downloads only (a release's folder, which holds nothing else). Exit status 1 when the
// launcher would refuse a document, or install a file that players could not use; 2 on a usage error; 0
// otherwise. Reads only; writes nothing.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assinatura.hpp"
#include "conferencia.hpp"
#include "constantes.hpp"

namespace {

int uso() {
  std::fputs("uso: brasaforte-conferir [--versao-atual V] [--chave HEX] [--so-versao] PASTA\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace c = brasaforte::conferencia;
  c::launcherAlvo alvo{std::string(brasaforte::versaoAtual), std::string(brasaforte::chaveAtualizacao)};
  std::string pasta;
  bool soVersao = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--versao-atual" || a == "--chave") && i + 1 < argc) {
      (a == "--chave" ? alvo.chave : alvo.versaoAtual) = argv[++i];
    } else if (a == "--so-versao") {
      soVersao = true;
    } else if (!a.starts_with("--") && pasta.empty()) {
      pasta = a;
    } else {
      return uso();
    }
  }
  if (pasta.empty()) return uso();
  if (!alvo.chave.empty() && !brasaforte::lerChavePublica(alvo.chave)) {
    std::fputs("brasaforte-conferir: --chave pede 130 dígitos hexadecimais começando por 04\n", stderr);
    return 2;
  }

  std::printf("launcher %s, %s\n", alvo.versaoAtual.c_str(),
              alvo.chave.empty() ? "sem chave de assinatura" : ("chave " + alvo.chave).c_str());
  bool recusado = false;
  std::vector<c::parecer> pareceres;
  if (!soVersao) pareceres = {c::noticias(pasta), c::configuracao(pasta), c::jogar(pasta)};
  pareceres.push_back(c::manifesto(pasta, alvo));
  for (const auto& p : pareceres) {
    for (const auto& l : p.linhas) std::printf("%s\n", l.c_str());
    recusado = recusado || p.recusado;
  }
  return recusado ? 1 : 0;
}
