// The confirmed restart after a self-update: the launcher that installed a release starts the new one
// and learns whether it came up. The channel is one inherited end of a socket pair (Linux) or an
// event with a random name (Windows), named to the child in the environment variable varConfirmacao; the child
// confirms once, through confirmarInicio, when its window is up and its page has made its first bound call.
// Platform-free interface; the backends are reinicio_<plataforma>.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "resultado.hpp"

namespace brasaforte {

inline constexpr const char* varConfirmacao = "BRASAFORTE_CONFIRMAR_INICIO";

// The status with which a new launcher ends when its web view could not start because the old launcher's
// browser still held the profile folder: a failure of the hand-over, not of the release.
inline constexpr int statusPerfilOcupado = 75;

enum class respostaSucessor {
  confirmou,      // its window is up and its page answers
  saiu,           // it ended without confirming
  perfilOcupado,  // it ended with statusPerfilOcupado
  semResposta,    // still running, silent, when the wait ended
};

// The new launcher, started by iniciarSucessor. Ending this object neither ends nor waits for the process.
class sucessor {
 public:
  sucessor(sucessor&& outro) noexcept;
  sucessor& operator=(sucessor&&) = delete;
  sucessor(const sucessor&) = delete;
  sucessor& operator=(const sucessor&) = delete;
  ~sucessor();

  // Waits at most `limite` for its confirmation or its end.
  respostaSucessor aguardar(std::chrono::milliseconds limite);
  // Ends the process if it still runs and waits until it has ended, so that its executable is no longer
  // in use.
  void encerrar();

 private:
  friend resultado<sucessor> iniciarSucessor(const std::filesystem::path&, const std::filesystem::path&);
  sucessor(std::intptr_t canal, std::intptr_t processo) : canal_(canal), processo_(processo) {}
  std::intptr_t canal_;     // our end of the channel (a descriptor or a handle)
  std::intptr_t processo_;  // its process id (Linux) or process handle (Windows)
  bool terminou_ = false;   // already waited for (reaped)
};

// Starts `programa` with no arguments in `pasta`, with the launcher's environment plus varConfirmacao,
// the null device as its standard streams, and the channel's other end as the only other thing it
// inherits. The error is a Portuguese text for the user.
resultado<sucessor> iniciarSucessor(const std::filesystem::path& programa, const std::filesystem::path& pasta);

// The new launcher's side. Takes the channel out of the environment (the variable is removed and the
// channel made non-inheritable, so no game window or browser started later gets it); called once at
// start-up, before any other thread or child exists. true when this process must confirm its start.
bool tomarConfirmacao();

// Whether this process was started by an update and has not yet confirmed.
bool aguardandoConfirmacao();

// Confirms the start to the launcher that is waiting, once; later calls, and a process that nobody
// waits for (or whose waiter has gone), do nothing.
void confirmarInicio();

}  // namespace brasaforte
