// Starting a program by a direct execve(2) from a child of our own, and nothing else: no search of PATH
// and no second try through /bin/sh when the kernel refuses the file (ENOEXEC), which GLib's spawn and
// execvp(3) both make. A downloaded file that is not a program is then a failure to start, never bytes
// run by a shell. Touches only the process table and the descriptors it is given.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brasaforte {

struct partidaDireta {
  std::filesystem::path programa;          // absolute
  std::vector<std::string> argumentos;     // argv[1…]; argv[0] is the program's path
  std::filesystem::path pasta;             // working folder; empty: ours
  std::vector<std::string> ambiente;       // "NOME=valor" entries, the whole environment
  int herdado = -1;                        // a descriptor the child gets as `destinoHerdado`, or -1
  int destinoHerdado = 3;
  bool desligado = false;                  // started from an intermediate child that exits at once: no zombie, no pid
};

// How the start went: the child's pid (0 when `desligado`) or the errno of what failed (fork, chdir,
// the null device, execve). `etapa` says which, so the caller can name a folder or the program.
struct inicioDireto {
  pid_t pid = -1;
  int erro = 0;
  enum { nenhuma, pasta, programa, sistema } etapa = nenhuma;
};

inicioDireto iniciarDireto(const partidaDireta& p);

// The Portuguese text of a failed start, naming the program (or the folder it could not enter).
std::string textoDoInicio(const inicioDireto& r, const std::filesystem::path& programa, const std::filesystem::path& pasta);

// The current environment as "NOME=valor" entries, without `tirar` (empty: nothing taken out).
std::vector<std::string> ambienteAtual(const std::string& tirar = {});

}  // namespace brasaforte
