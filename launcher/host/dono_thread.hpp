// Which thread an object of the window hosts belongs to (docs/threads.md): a window, its bridge, and
// everything else that only the window's thread may touch record the thread that made them, and each
// member that belongs to that thread checks its caller. In a debug build (NDEBUG not defined) a call
// from another thread prints the member's name on standard error and aborts; in a release build the
// record is empty ([[no_unique_address]] takes no room) and the check is no code at all. Platform-free;
// touches nothing but standard error.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace brasaforte {

class donoThread {
 public:
#ifndef NDEBUG
  // `membro`: the member as a developer would look it up, e.g. "janela::navegar".
  void verificar(const char* membro) const {
    if (std::this_thread::get_id() == dono_) return;
    std::fprintf(stderr, "brasaforte: %s chamado fora da thread da janela (a que criou o objeto)\n", membro);
    std::fflush(stderr);
    std::abort();
  }

 private:
  std::thread::id dono_ = std::this_thread::get_id();
#else
  void verificar(const char*) const {}
#endif
};

}  // namespace brasaforte
