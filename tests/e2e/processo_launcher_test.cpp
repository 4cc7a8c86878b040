// processosDoExecutavel against real processes: this test program and a child it forks. Touches only
// the process table (one child, ended before the test returns).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "processo_launcher.hpp"

namespace brasaforte::e2e {
namespace {

bool tem(const std::vector<pid_t>& lista, pid_t pid) { return std::ranges::find(lista, pid) != lista.end(); }

// Between fork and exec a child runs its parent's file with its parent's command line: a launcher
// starting a web engine helper, or the new launcher after an update, is not yet another program.
TEST(processosDoExecutavel, FilhoQueAindaNaoExecutouContaComoOPai) {
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  int fios[2];
  ASSERT_EQ(::pipe(fios), 0);
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    // Only async-signal-safe calls here: wait for the parent to close its end, then leave.
    ::close(fios[1]);
    char c;
    while (::read(fios[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(fios[0]);
  const auto lista = processosDoExecutavel(exe);
  ::close(fios[1]);
  int w = 0;
  ::waitpid(filho, &w, 0);
  EXPECT_TRUE(tem(lista, ::getpid()));
  EXPECT_FALSE(tem(lista, filho)) << "o filho ainda sem programa próprio foi contado como outro processo";
}

}  // namespace
}  // namespace brasaforte::e2e
