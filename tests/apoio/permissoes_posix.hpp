// Test helpers around POSIX permissions: a file's mode bits, whether this process is root (which ignores
// them), copies any user can reach, and running a piece of a test as the unprivileged user 65534.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace brasaforte::teste {

inline unsigned modoDe(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

inline bool executavel(const std::filesystem::path& p) { return ::access(p.c_str(), X_OK) == 0; }

inline bool somosRoot() { return ::geteuid() == 0; }

// Copies the file or folder `de` to `para` so that any user can read it (folders 0755; files 0644, or
// 0755 when `de` is executable). A program run as another user cannot reach a build that lies under a
// private 0700 folder (a home folder, /root): it runs from such a copy instead.
inline void copiarParaTodos(const std::filesystem::path& de, const std::filesystem::path& para) {
  namespace fs = std::filesystem;
  if (fs::is_directory(de)) {
    fs::create_directories(para);
    fs::permissions(para, fs::perms(0755));
    for (const auto& e : fs::directory_iterator(de)) copiarParaTodos(e.path(), para / e.path().filename());
    return;
  }
  fs::copy_file(de, para, fs::copy_options::overwrite_existing);
  const bool executavel = (fs::status(de).permissions() & fs::perms::owner_exec) != fs::perms::none;
  fs::permissions(para, fs::perms(executavel ? 0755 : 0644));
}

// The environment variable through which a test build takes a copy of its certificates.
inline constexpr const char* varCaCopiada = "BRASAFORTE_TESTE_CA_EXTRA";

// Runs `corpo` in a child process that has dropped to uid/gid 65534 and returns its exit status
// (-1 when the child could not be made or did not exit normally). `corpo` returns the status itself.
inline int comoNinguem(const std::function<int()>& corpo) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(corpo());
  }
  int estado = 0;
  if (::waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado)) return -1;
  return WEXITSTATUS(estado);
}

}  // namespace brasaforte::teste
