// The thread of one request's blocking WinHTTP calls (chamada_prazo_win32.hpp).
#include "chamada_prazo_win32.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brasaforte {

struct chamadaComPrazo::estado {
  std::mutex m;
  std::condition_variable cv;
  std::function<BOOL()> tarefa;  // set: a call to run
  bool pronta = false;           // the last call returned
  bool encerrar = false;
  unsigned long long avisos = 0;
  BOOL ok = FALSE;
  DWORD erro = 0;
};

chamadaComPrazo::chamadaComPrazo() : e_(std::make_shared<estado>()) {
  // Detached: a call that WinHTTP never ends must not hold up whoever gave up on it. The thread owns
  // the shared state, and with it the function of the call it runs.
  std::thread([e = e_] {
    std::unique_lock t(e->m);
    for (;;) {
      e->cv.wait(t, [&] { return e->encerrar || e->tarefa; });
      if (!e->tarefa) return;
      auto f = std::move(e->tarefa);
      e->tarefa = nullptr;
      t.unlock();
      const BOOL ok = f();
      const DWORD erro = GetLastError();
      f = nullptr;  // what the call used goes now, not with the next call
      t.lock();
      e->ok = ok;
      e->erro = erro;
      e->pronta = true;
      e->cv.notify_all();
    }
  }).detach();
}

chamadaComPrazo::~chamadaComPrazo() {
  {
    std::lock_guard t(e_->m);
    e_->encerrar = true;
  }
  e_->cv.notify_all();
}

chamadaComPrazo::fim chamadaComPrazo::executar(std::function<BOOL()> f,
                                              const std::function<relogio::time_point()>& prazo) {
  std::unique_lock t(e_->m);
  e_->pronta = false;
  e_->tarefa = std::move(f);
  e_->cv.notify_all();
  for (;;) {
    if (e_->pronta) return {true, e_->ok, e_->erro};
    const auto avisos = e_->avisos;
    const auto ate = prazo();
    if (relogio::now() >= ate) return {};
    e_->cv.wait_until(t, ate, [&] { return e_->pronta || e_->avisos != avisos; });
  }
}

std::function<void()> chamadaComPrazo::aviso() const {
  return [e = e_] {
    {
      std::lock_guard t(e->m);
      ++e->avisos;
    }
    e->cv.notify_all();
  };
}

}  // namespace brasaforte
