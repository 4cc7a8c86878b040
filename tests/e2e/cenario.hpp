// One end-to-end scene: a temporary folder holding the stand-in site's files, a private copy of the
// launcher executable (an update swaps files beside it), its data folder (LOCALAPPDATA) and a HOME;
// the stand-in site running in this process; and the launcher processes started against it through
// HTTPS_PROXY. Everything goes when the scene goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "processo_launcher.hpp"
#include "standin.hpp"
#include "tela.hpp"

namespace brasaforte::e2e {

// Build outputs, fixed by tests/e2e/CMakeLists.txt.
std::filesystem::path exeTeste();       // the launcher at version 1.0.1, trusting the stand-in's CA
std::filesystem::path exeTesteNovo();   // the same at version 1.0.2
std::filesystem::path pastaArtefatos(); // screenshots are kept here

// A manifest naming `versao` at https://<dominioOficial><caminho> with digest `sha256`.
std::string manifesto(std::string_view versao, std::string_view caminho, std::string_view sha256);

class cenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The launcher copy at <temp>/bin/brasaforte, started with these arguments and the scene's
  // environment (HTTPS_PROXY, LOCALAPPDATA, HOME); `mudancas` adds to or overrides it.
  processoLauncher& iniciarLauncher(std::vector<std::string> argumentos = {},
                                    std::map<std::string, std::optional<std::string>> mudancas = {});

  // Requests the site has seen for `caminho` (path and query).
  std::vector<standin::requisicao> requisicoes(const std::string& caminho) const;
  // For failure messages: the paths the site has seen, in order, and the processes this test started.
  std::string diagnostico() const;
  // Waits until the site has seen `caminho` at least `vezes` times.
  bool esperarRequisicao(const std::string& caminho, std::size_t vezes = 1);

  // A screenshot kept as <artefatos>/<test name>-<rotulo>.png.
  std::optional<imagem> capturar(const std::string& rotulo);
  // Screenshots until `condicao` holds on one of them (it is returned) or the hang guard ends (the last
  // one is returned, or nullopt when none could be taken).
  std::optional<imagem> capturarAte(const std::string& rotulo, const std::function<bool(const imagem&)>& condicao);

  resultado<imagem> tentarCaptura(const std::string& rotulo);

  // Screenshots (kept as "erro") until the launcher's message line shows the error colour #e88, or the
  // hang guard ends: the last screenshot, the launcher window on it and the message line, when found.
  struct telaDeErro {
    std::optional<imagem> tela;
    retangulo janela{};
    std::optional<retangulo> area;
  };
  telaDeErro capturarErroNaMensagem();

  pastaTemporaria raiz_;
  std::filesystem::path site_ = raiz_ / "site";
  std::filesystem::path exe_ = raiz_ / "bin" / "brasaforte";
  std::filesystem::path dados_ = raiz_ / "dados";
  std::filesystem::path saida_ = raiz_ / "saida.txt";  // the launcher's standard output and error
  std::unique_ptr<standin::site> standin_;
  std::vector<std::unique_ptr<processoLauncher>> processos_;
};

}  // namespace brasaforte::e2e
