// The serial workers of the bridge (trabalhador.hpp): each a std::thread and a mutex-protected FIFO.
#include "trabalhador.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace brasaforte {

// Shared with the thread itself, so that a detached thread never touches freed memory.
struct trabalhadorSerial::estado {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> fila;
  bool fim = false;
  bool ocupado = false;
  std::thread t;
};

namespace {

void laco(const std::shared_ptr<trabalhadorSerial::estado>& e) {
  std::unique_lock trava(e->m);
  for (;;) {
    e->cv.wait(trava, [&] { return e->fim || !e->fila.empty(); });
    if (e->fim) return;
    auto tarefa = std::move(e->fila.front());
    e->fila.pop_front();
    e->ocupado = true;
    trava.unlock();
    try {
      tarefa();
    } catch (...) {
      // A task reports through its own reply; nothing may leave the thread.
    }
    tarefa = nullptr;  // its captures die here, off the lock
    trava.lock();
    e->ocupado = false;
  }
}

}  // namespace

trabalhadorSerial::trabalhadorSerial() : e_(std::make_shared<estado>()) {
  e_->t = std::thread([e = e_] { laco(e); });
}

trabalhadorSerial::~trabalhadorSerial() {
  bool ocupado;
  std::deque<std::function<void()>> descartadas;
  {
    std::lock_guard trava(e_->m);
    e_->fim = true;
    ocupado = e_->ocupado;
    descartadas.swap(e_->fila);
  }
  e_->cv.notify_all();
  if (ocupado)
    e_->t.detach();
  else
    e_->t.join();
}

void trabalhadorSerial::enfileirar(std::function<void()> tarefa) {
  {
    std::lock_guard trava(e_->m);
    if (e_->fim) return;
    e_->fila.push_back(std::move(tarefa));
  }
  e_->cv.notify_one();
}

void filasTrabalho::enfileirar(const std::string& fila, std::function<void()> tarefa) {
  auto& t = filas_[fila];
  if (!t) t = std::make_unique<trabalhadorSerial>();
  t->enfileirar(std::move(tarefa));
}

}  // namespace brasaforte
