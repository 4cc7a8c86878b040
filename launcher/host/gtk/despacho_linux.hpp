// The dispatch queue of a window: work handed in from any thread, run in order on the GLib default main
// context (the window's thread). Internal to the GTK backend.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace brasaforte {

class filaDespacho : public std::enable_shared_from_this<filaDespacho> {
 public:
  // Safe from any thread. Never drops work while the queue is open.
  void despachar(std::function<void()> trabalho);

  // On the window's thread, when the window goes: work still queued (or queued later) is dropped
  // without running, since it may refer to the window.
  void fechar();

 private:
  void drenar();

  std::mutex m_;
  std::deque<std::function<void()>> fila_;
  bool agendada_ = false;  // an idle source is attached and will drain the queue
  bool aberta_ = true;
};

}  // namespace brasaforte
