// processoLauncher: posix_spawn with an edited environment, /proc scans, SIGKILL and waitpid.
#include "processo_launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

extern char** environ;

namespace brasaforte::e2e {

namespace fs = std::filesystem;

namespace {

int statusDe(int w) {
  if (WIFEXITED(w)) return WEXITSTATUS(w);
  if (WIFSIGNALED(w)) return 128 + WTERMSIG(w);
  return -1;
}

std::vector<std::string> ambienteEditado(const std::map<std::string, std::optional<std::string>>& mudancas) {
  std::vector<std::string> saida;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string par(*e);
    const auto nome = par.substr(0, par.find('='));
    if (!mudancas.contains(nome)) saida.push_back(std::move(par));
  }
  for (const auto& [nome, valor] : mudancas)
    if (valor) saida.push_back(nome + "=" + *valor);
  return saida;
}

// Parent pid from /proc/<pid>/stat; the command name in parentheses may hold spaces or ')'.
std::optional<pid_t> paiDe(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string linha;
  if (!std::getline(f, linha)) return std::nullopt;
  const auto fim = linha.rfind(')');
  if (fim == std::string::npos || fim + 4 > linha.size()) return std::nullopt;
  // ") S <ppid> ..."
  return static_cast<pid_t>(std::strtol(linha.c_str() + fim + 4, nullptr, 10));
}

// What a process runs: the file (device and inode, followed through /proc/<pid>/exe even when deleted
// or renamed) and its command line.
struct programaRodando {
  dev_t dispositivo;
  ino_t inode;
  std::string linhaDeComando;
  bool operator==(const programaRodando&) const = default;
};

std::optional<programaRodando> programaDe(const std::string& pid) {
  struct stat st{};
  if (::stat(("/proc/" + pid + "/exe").c_str(), &st) != 0) return std::nullopt;
  std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
  std::string linha((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return programaRodando{st.st_dev, st.st_ino, std::move(linha)};
}

std::vector<pid_t> filhos() {
  std::vector<pid_t> saida;
  std::error_code e;
  for (const auto& d : fs::directory_iterator("/proc", e)) {
    const auto nome = d.path().filename().string();
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    if (paiDe(nome) == ::getpid()) saida.push_back(static_cast<pid_t>(std::stoi(nome)));
  }
  return saida;
}

}  // namespace

processoLauncher::processoLauncher(const partida& p) {
  // Orphans of our launchers (the one an update starts, engine helpers) come back to us.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  const std::string saida = p.saida.empty() ? std::string("/dev/null") : p.saida.string();
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  const std::string pasta = (p.pasta.empty() ? p.exe.parent_path() : p.pasta).string();
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());

  std::vector<std::string> args{p.exe.string()};
  args.insert(args.end(), p.argumentos.begin(), p.argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto amb = ambienteEditado(p.ambiente);
  std::vector<char*> envp;
  for (auto& a : amb) envp.push_back(a.data());
  envp.push_back(nullptr);

  const int r = ::posix_spawn(&pid_, args[0].c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) {
    pid_ = -1;
    erro_ = std::strerror(r);
  }
}

processoLauncher::~processoLauncher() {
  if (pid_ > 0 && vivo()) {
    ::kill(pid_, SIGKILL);
    int w = 0;
    while (::waitpid(pid_, &w, 0) < 0 && errno == EINTR) {
    }
  }
  encerrarDescendentes();
}

bool processoLauncher::vivo() {
  if (pid_ <= 0 || status_) return false;
  int w = 0;
  const pid_t r = ::waitpid(pid_, &w, WNOHANG);
  if (r == pid_) {
    status_ = statusDe(w);
    return false;
  }
  return r == 0;
}

std::optional<int> processoLauncher::esperarSaida(std::chrono::milliseconds espera) {
  esperarAte([&] { return !vivo(); }, espera);
  return status_;
}

void encerrarDescendentes() {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limite) {
    const auto lista = filhos();
    if (lista.empty()) return;
    for (pid_t f : lista) ::kill(f, SIGKILL);
    for (pid_t f : lista) {
      int w = 0;
      while (::waitpid(f, &w, 0) < 0 && errno == EINTR) {
      }
    }
    // A dying launcher's own children are re-parented to us a moment later: look again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string descreverFilhos() {
  std::string saida;
  for (pid_t f : filhos()) {
    std::ifstream st("/proc/" + std::to_string(f) + "/stat");
    std::string linha;
    std::getline(st, linha);
    const auto fim = linha.rfind(')');
    const char estado = fim != std::string::npos && fim + 2 < linha.size() ? linha[fim + 2] : '?';
    std::error_code e;
    const auto exe = fs::read_symlink("/proc/" + std::to_string(f) + "/exe", e);
    saida += std::to_string(f) + " " + estado + " " + (e ? linha.substr(0, fim + 1) : exe.string());
    siginfo_t info{};
    if (estado == 'Z' && ::waitid(P_PID, static_cast<id_t>(f), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
      saida += info.si_code == CLD_EXITED ? " saiu com " + std::to_string(info.si_status)
                                          : " morto pelo sinal " + std::to_string(info.si_status);
    saida += "\n";
  }
  return saida.empty() ? "nenhum processo filho\n" : saida;
}

std::vector<pid_t> processosDoExecutavel(const fs::path& exe) {
  std::vector<pid_t> saida;
  std::error_code e;
  const auto alvo = fs::weakly_canonical(exe, e).string();
  for (const auto& d : fs::directory_iterator("/proc", e)) {
    const auto nome = d.path().filename().string();
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code el;
    const auto destino = fs::read_symlink(d.path() / "exe", el);
    if (el || destino.string() != alvo) continue;
    // A child forked by a process running from the path shows the same file and command line until it
    // executes its own program (a web engine helper, or the launcher an update starts, in the moment
    // before exec): it is still its parent, not another program. Under load that moment lasts long
    // enough to be seen. The game window runs the same file too, but with its own arguments.
    const auto pai = paiDe(nome);
    const auto programa = programaDe(nome);
    if (pai && programa && programaDe(std::to_string(*pai)) == programa) continue;
    saida.push_back(static_cast<pid_t>(std::stoi(nome)));
  }
  return saida;
}

}  // namespace brasaforte::e2e
