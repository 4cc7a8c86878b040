// A launcher process started by a test: its own environment, arguments, working folder and output
// file; waited for with a hang guard; killed and reaped when the object goes, together with every
// process it started (this test process is made a child subreaper, so a launcher started by the
// update, or a web engine helper, is re-parented to us instead of escaping to init).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apoio.hpp"

namespace brasaforte::e2e {

struct partida {
  std::filesystem::path exe;
  std::vector<std::string> argumentos;  // after the program name
  // Changes to this process's environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> ambiente;
  std::filesystem::path pasta;  // working folder ("" = the executable's folder)
  std::filesystem::path saida;  // standard output and error go here ("" = /dev/null)
};

class processoLauncher {
 public:
  explicit processoLauncher(const partida& p);
  ~processoLauncher();  // SIGKILL and reap, then the same for every remaining descendant
  processoLauncher(const processoLauncher&) = delete;
  processoLauncher& operator=(const processoLauncher&) = delete;

  pid_t pid() const { return pid_; }  // -1 when it could not be started
  const std::string& erroAoIniciar() const { return erro_; }

  // True while the process has not exited (reaps it when it has).
  bool vivo();
  // The exit status (128 + signal number for a signal), once it has exited within `espera`.
  std::optional<int> esperarSaida(std::chrono::milliseconds espera = esperaMaxima);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string erro_;
};

// Kills (SIGKILL) and reaps every child of this test process, repeating while orphans keep being
// re-parented to it.
void encerrarDescendentes();

// For failure messages: every child of this test process (pid, state, executable; the exit status of
// one that has ended, left unreaped), one per line.
std::string descreverFilhos();

// Live processes whose running executable is exactly `exe` (not a deleted or renamed file). A child that
// was forked by one of them and has not yet executed its own program is not listed apart from its parent.
std::vector<pid_t> processosDoExecutavel(const std::filesystem::path& exe);

}  // namespace brasaforte::e2e
