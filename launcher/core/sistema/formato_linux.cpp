// This launcher runs on Linux x86-64: only such a program may replace it, and only one whose program
// loader is a file on this machine. Reads only the loader's entry in the file system.
#include <sys/stat.h>

#include "formato.hpp"

namespace brasaforte {

resultado<void> programaDaqui(const inicioArquivo& arquivo) {
  // Followed through links, as the kernel does (/lib64/ld-linux-x86-64.so.2 is one).
  return programaLinux(arquivo, [](const std::string& caminho) {
    struct stat st{};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

}  // namespace brasaforte
