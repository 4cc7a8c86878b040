// Serial worker threads: one runs tasks one at a time in the order given; a set of them, one per
// queue name, runs each queue in order and the queues side by side. The bridge serves the page's calls
// on them so that a slow operation never holds the window's thread, nor the operations of another
// queue. Internal to the host.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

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

// One serial worker per queue name, each started with the first task of its queue. Belongs to the
// thread that feeds it. Destroying it destroys each worker (see ~trabalhadorSerial).
class filasTrabalho {
 public:
  void enfileirar(const std::string& fila, std::function<void()> tarefa);

 private:
  std::map<std::string, std::unique_ptr<trabalhadorSerial>, std::less<>> filas_;
};

}  // namespace brasaforte
