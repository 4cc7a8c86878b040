// The direct start of exec_direto_posix.hpp: fork, then in the child only async-signal-safe calls until
// execve; its errno comes back through a pipe closed on exec, so the parent learns whether the program
// itself is running before it returns.
#include "exec_direto_posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace brasaforte {

namespace {

struct falhaFilho {
  int etapa;
  int erro;
};

// Writes the failure into the pipe and ends the child without running any of the parent's exit code.
[[noreturn]] void sairComFalha(int tubo, int etapa, int erro) {
  const falhaFilho f{etapa, erro};
  ssize_t n;
  do n = ::write(tubo, &f, sizeof f);
  while (n < 0 && errno == EINTR);
  ::_exit(127);
}

// Every descriptor from `desde` on is closed on exec: only the standard streams and the one passed on
// reach the program. close_range(2) when the kernel has it, else one by one up to the limit.
void fecharNoExec(int desde, int limite) {
#ifdef SYS_close_range
  constexpr unsigned closeRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
  if (::syscall(SYS_close_range, static_cast<unsigned>(desde), ~0u, closeRangeCloexec) == 0) return;
#endif
  for (int fd = desde; fd < limite; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child: the streams, the passed descriptor, the folder, then the program. Never returns.
[[noreturn]] void executar(const partidaDireta& p, char* const* argv, char* const* envp, int tubo, int limite) {
  // The signal mask and dispositions the program starts with are the defaults, not the launcher's.
  sigset_t todos;
  sigemptyset(&todos);
  for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
  ::sigprocmask(SIG_SETMASK, &todos, nullptr);

  int nulo;
  do nulo = ::open("/dev/null", O_RDWR);
  while (nulo < 0 && errno == EINTR);
  if (nulo < 0) sairComFalha(tubo, inicioDireto::sistema, errno);
  // The passed descriptor first to a free place above the streams, so no dup2 below overwrites it.
  int herdado = -1;
  if (p.herdado >= 0) {
    herdado = ::fcntl(p.herdado, F_DUPFD, p.destinoHerdado + 1);
    if (herdado < 0) sairComFalha(tubo, inicioDireto::sistema, errno);
  }
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(nulo, fd) < 0) sairComFalha(tubo, inicioDireto::sistema, errno);
  if (herdado >= 0 && ::dup2(herdado, p.destinoHerdado) < 0) sairComFalha(tubo, inicioDireto::sistema, errno);
  fecharNoExec(herdado >= 0 ? p.destinoHerdado + 1 : 3, limite);
  ::fcntl(tubo, F_SETFD, FD_CLOEXEC);  // kept open until the exec itself
  if (!p.pasta.empty() && ::chdir(p.pasta.c_str()) != 0) sairComFalha(tubo, inicioDireto::pasta, errno);
  ::execve(p.programa.c_str(), argv, envp);
  sairComFalha(tubo, inicioDireto::programa, errno);
}

}  // namespace

std::string textoDoInicio(const inicioDireto& r, const std::filesystem::path& programa, const std::filesystem::path& pasta) {
  const std::string p = programa.string();
  if (r.etapa == inicioDireto::pasta) return "não foi possível entrar na pasta " + pasta.string();
  if (r.etapa == inicioDireto::sistema) return "o sistema não tem recursos para iniciar " + p;
  switch (r.erro) {
    case ENOENT: return "arquivo não encontrado: " + p;
    case EACCES:
    case EPERM: return "permissão negada: " + p;
    // The kernel does not know the format (a file that is no program, a script without "#!"), or the
    // program's loader is no loader: never handed to a shell instead.
    case ENOEXEC:
    case ELIBBAD: return "não é um programa executável: " + p;
    case EISDIR: return "é uma pasta, não um programa: " + p;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return "caminho inválido: " + p;
    case ETXTBSY: return "o arquivo está em uso: " + p;
    case E2BIG:
    case ENOMEM:
    case ENFILE:
    case EMFILE:
    case EAGAIN: return "o sistema não tem recursos para iniciar " + p;
    default: return "falha ao iniciar " + p;
  }
}

std::vector<std::string> ambienteAtual(const std::string& tirar) {
  std::vector<std::string> saida;
  const std::string prefixo = tirar + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (tirar.empty() || std::strncmp(*e, prefixo.c_str(), prefixo.size()) != 0) saida.emplace_back(*e);
  return saida;
}

inicioDireto iniciarDireto(const partidaDireta& p) {
  // Everything the child needs is made before the fork: it may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(p.programa.c_str()));
  for (const auto& a : p.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : p.ambiente) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  rlimit r{};
  const int limite = ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < 65536
                         ? static_cast<int>(r.rlim_cur)
                         : 65536;

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return {-1, errno, inicioDireto::sistema};

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(tubo[0]);
    ::close(tubo[1]);
    return {-1, e, inicioDireto::sistema};
  }
  if (pid == 0) {
    ::close(tubo[0]);
    if (!p.desligado) executar(p, argv.data(), envp.data(), tubo[1], limite);
    // The intermediate child: the program becomes the child of init, and this one ends at once.
    const pid_t neto = ::fork();
    if (neto < 0) sairComFalha(tubo[1], inicioDireto::sistema, errno);
    if (neto == 0) executar(p, argv.data(), envp.data(), tubo[1], limite);
    ::_exit(0);
  }
  ::close(tubo[1]);
  falhaFilho f{};
  ssize_t n;
  do n = ::read(tubo[0], &f, sizeof f);
  while (n < 0 && errno == EINTR);
  ::close(tubo[0]);
  if (p.desligado) {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }
  if (n == static_cast<ssize_t>(sizeof f)) {
    if (!p.desligado) {
      int estado = 0;
      while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
      }
    }
    return {-1, f.erro, static_cast<decltype(inicioDireto::etapa)>(f.etapa)};
  }
  // End of the pipe without a word: the exec succeeded (the pipe closed with it).
  return {p.desligado ? 0 : pid, 0, inicioDireto::nenhuma};
}

}  // namespace brasaforte
