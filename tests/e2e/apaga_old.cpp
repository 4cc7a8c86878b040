// A real program that, as a release that tidies up at its own start would, deletes the file beside it
// named like itself plus ".old", and then never confirms anything: it waits, silent, until it is ended.
#include <unistd.h>

#include <climits>
#include <string>

int main() {
  char caminho[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", caminho, sizeof caminho - 1);
  if (n > 0) ::unlink((std::string(caminho, static_cast<std::size_t>(n)) + ".old").c_str());
  for (;;) ::pause();
}
