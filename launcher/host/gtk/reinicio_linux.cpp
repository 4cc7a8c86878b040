// Linux backend of reinicio.hpp: a socket pair, one end inherited by the child as descriptor 3 (named in
// varConfirmacao), the child started by a direct execve (exec_direto_posix.hpp; no intermediate process,
// no shell) so that its pid is ours to end and reap. A socket rather than a pipe: the child's
// confirmation is sent with MSG_NOSIGNAL, so a waiter that has gone costs it no SIGPIPE. Touches only the process table and the two descriptors.
#include <fcntl.h>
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

#include "exec_direto_posix.hpp"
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

  auto ambiente = ambienteAtual(varConfirmacao);
  ambiente.push_back(std::string(varConfirmacao) + "=" + std::to_string(descritorFilho));
  // Started directly and reaped by us: the pid stays ours, to end the child when it stays silent. A file
  // the kernel cannot run is a failed start, never a script for a shell.
  partidaDireta partida{.programa = programa, .argumentos = {}, .pasta = pasta, .ambiente = std::move(ambiente),
                        .herdado = dele, .destinoHerdado = descritorFilho, .desligado = false};
  const auto r = iniciarDireto(partida);
  ::close(dele);  // only the child holds it now: its end closes when the child does
  if (r.erro != 0) {
    ::close(nosso);
    return falha(textoDoInicio(r, programa, pasta));
  }
  const pid_t pid = r.pid;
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
