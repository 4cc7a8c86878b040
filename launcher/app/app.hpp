// The application record: one per process, built at start-up, read-only once other threads exist.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "constantes.hpp"
#include "http.hpp"

namespace brasaforte {

class janela;  // the launcher window's web view (launcher/host/janela.hpp)

struct config {
  std::string Discord;  // community link from launcher.ini, or discordPadrao
};

struct app {
  janela* w = nullptr;          // the launcher window; null in game mode and before it exists
  std::filesystem::path exe;    // full path of the running executable
  std::filesystem::path dataDir;
  config cfg;
  clienteHttp http{limiteHttp};  // shared by every request of the process
  // Where emit hands its scripts when set, instead of the launcher window: a test's reader of the events
  // of a job run without a window. Never set by the launcher itself.
  std::function<void(const std::string& script)> eventos;

  // The play action: "" when the game process was started, otherwise the message for the page.
  std::string jogar() const;

  // How an update job ended.
  enum class desfecho {
    nada,       // no release to install (or none that may be installed)
    falhou,     // a release was due and is not installed; the launcher goes on as it was
    instalado,  // the new launcher confirmed its start: this one's loop is told to end
  };

  // The update job: runs to its end on the calling (background) thread, reports through emit, and also
  // returns its outcome, for a launcher that runs it without a page.
  desfecho atualizar() const;
};

}  // namespace brasaforte
