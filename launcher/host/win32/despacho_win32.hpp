// The dispatch queue of a window on Windows: work handed in from any thread, run in order on the window's
// thread. A posted window message wakes the thread; any message loop dispatches it, the system's own
// loop while the user moves or resizes the window included. Internal to the Windows host.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace brasaforte {

inline constexpr UINT mensagemDespacho = WM_APP + 1;  // posted to the window: drain the queue

class filaDespacho {
 public:
  explicit filaDespacho(HWND janela) : janela_(janela) {}

  // Safe from any thread. Never drops work while the queue is open: when the wake-up cannot be posted
  // (the thread's message queue is full) the next call posts it, and the window's loop drains after
  // every message it handles anyway.
  void despachar(std::function<void()> trabalho);

  // On the window's thread: runs what is queued, one piece at a time in order, including what is queued
  // meanwhile. Re-entered from a nested message loop inside a piece of work, it returns at once, so that
  // the pieces keep their order.
  void drenar();

  // On the window's thread, when the window goes: work still queued (or queued later) is dropped
  // without running, since it may refer to the window.
  void fechar();

 private:
  HWND janela_;
  std::mutex m_;
  std::deque<std::function<void()>> fila_;
  bool avisada_ = false;  // a wake-up message is posted and not yet handled
  bool aberta_ = true;
  bool drenando_ = false;  // window's thread only
};

}  // namespace brasaforte
