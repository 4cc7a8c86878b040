// One serial worker thread: runs tasks one at a time in the order given. The bridge serves the page's
// calls on it so that a slow operation never holds the window's thread. Internal to the host.
#pragma once

#include <functional>
#include <memory>

namespace brasaforte {

class trabalhadorSerial {
 public:
  trabalhadorSerial();
  // Joins the thread when it is idle. When a task is still running, the thread is left to finish it
  // alone (detached) so that closing the window never waits for a slow request; tasks not yet started
  // are dropped.
  ~trabalhadorSerial();
  trabalhadorSerial(const trabalhadorSerial&) = delete;
  trabalhadorSerial& operator=(const trabalhadorSerial&) = delete;

  void enfileirar(std::function<void()> tarefa);

  struct estado;

 private:
  std::shared_ptr<estado> e_;
};

}  // namespace brasaforte
