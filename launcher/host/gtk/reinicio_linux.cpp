// Linux backend of reinicio.hpp: a socket pair, one end inherited by the child as descriptor 3 (named in
// varConfirmacao), the child spawned directly (no intermediate process) so that its pid is ours to end
// and reap. A socket rather than a pipe: the child's confirmation is sent with MSG_NOSIGNAL, so a waiter
// that has gone costs it no SIGPIPE. Touches only the process table and the two descriptors.
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "reinicio.hpp"

namespace brasaforte {

namespace {

constexpr int descritorFilho = 3;  // where the child finds its end

int canalRecebido = -1;             // the successor's end, from tomarConfirmacao
std::atomic<bool> pendente{false};  // started by an update and not yet confirmed
std::once_flag confirmado;

}  // namespace

sucessor::sucessor(sucessor&& outro) noexcept
    : canal_(std::exchange(outro.canal_, -1)), processo_(std::exchange(outro.processo_, -1)), terminou_(outro.terminou_) {}

sucessor::~sucessor() {
  if (canal_ >= 0) ::close(static_cast<int>(canal_));
}

respostaSucessor sucessor::aguardar(std::chrono::milliseconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (true) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return respostaSucessor::semResposta;
    pollfd p{static_cast<int>(canal_), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return respostaSucessor::semResposta;
    if (r == 0) return respostaSucessor::semResposta;
    char byte = 0;
    ssize_t n;
    do n = ::recv(static_cast<int>(canal_), &byte, 1, 0);
    while (n < 0 && errno == EINTR);
    // A byte: confirmed. The end of the stream: every holder of the other end closed it, i.e. the child
    // (and anything it passed the end on to) is gone.
    if (n == 1) return respostaSucessor::confirmou;
    return respostaSucessor::saiu;
  }
}

void sucessor::encerrar() {
  if (terminou_ || processo_ <= 0) return;
  const auto pid = static_cast<pid_t>(processo_);
  ::kill(pid, SIGKILL);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  terminou_ = true;
}

resultado<sucessor> iniciarSucessor(const std::filesystem::path& programa, const std::filesystem::path& pasta) {
  if (!programa.is_absolute()) return falha("caminho do programa não é absoluto: " + programa.string());
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
    return falha("o sistema não tem recursos para iniciar " + programa.string());
  const int nosso = par[0], dele = par[1];

  gchar** ambiente = g_get_environ();
  ambiente = g_environ_setenv(ambiente, varConfirmacao, std::to_string(descritorFilho).c_str(), TRUE);
  char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
  const int origem[] = {dele};
  const int destino[] = {descritorFilho};
  // Spawned directly and not reaped by GLib: the pid stays ours, to end the child when it stays silent.
  const auto bandeiras = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL |
                                                   G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GPid pid = 0;
  g_autoptr(GError) erro = nullptr;
  const gboolean ok = g_spawn_async_with_pipes_and_fds(pasta.empty() ? nullptr : pasta.c_str(), argv, ambiente,
                                                       bandeiras, nullptr, nullptr, -1, -1, -1, origem, destino, 1,
                                                       &pid, nullptr, nullptr, nullptr, &erro);
  g_strfreev(ambiente);
  ::close(dele);  // only the child holds it now: its end closes when the child does
  if (!ok) {
    ::close(nosso);
    return falha("não foi possível iniciar " + programa.string() + (erro ? std::string(" (") + erro->message + ")" : ""));
  }
  return sucessor(nosso, pid);
}

bool tomarConfirmacao() {
  const char* valor = std::getenv(varConfirmacao);
  if (valor == nullptr) return false;
  const std::string texto = valor;
  ::unsetenv(varConfirmacao);
  if (texto != std::to_string(descritorFilho)) return false;
  // Only a socket counts: a descriptor 3 that is something else (a file the caller left open) is not ours.
  int tipo = 0;
  socklen_t t = sizeof tipo;
  if (::getsockopt(descritorFilho, SOL_SOCKET, SO_TYPE, &tipo, &t) != 0 || tipo != SOCK_STREAM) return false;
  ::fcntl(descritorFilho, F_SETFD, FD_CLOEXEC);  // no web process or game window inherits it
  canalRecebido = descritorFilho;
  pendente = true;
  return true;
}

bool aguardandoConfirmacao() { return pendente; }

void confirmarInicio() {
  if (!pendente) return;
  std::call_once(confirmado, [] {
    const char byte = '1';
    ssize_t n;
    do n = ::send(canalRecebido, &byte, 1, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    ::close(canalRecebido);
    canalRecebido = -1;
    pendente = false;
  });
}

}  // namespace brasaforte
