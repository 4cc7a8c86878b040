// The transfer thread behind transporte_linux.hpp. Created at the first request; stopped by an exit handler
// before OpenSSL's own exit cleanup runs, and its memory deliberately never freed, so a request that
// arrives during exit finds a valid object that refuses it.
#include "transporte_linux.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace brasaforte {
namespace {

constexpr int esperaAtivo = 1000;         // ms; libcurl shortens it to its own timers
constexpr int esperaOcioso = 3600 * 1000; // ms; new requests wake the thread at once

struct pedido {
  CURL* easy;
  const prazoTransferencia* prazo;  // nullptr: none
  const retomadaTransferencia* retomar;  // nullptr: never paused
  CURLcode codigo = CURLE_OK;
  bool pronto = false;
};

class transporte {
 public:
  transporte() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    fio_ = std::thread([this] { laco(); });
  }

  CURLcode executar(CURL* easy, const prazoTransferencia& prazo, const retomadaTransferencia& retomar) {
    pedido p{easy, prazo ? &prazo : nullptr, retomar ? &retomar : nullptr};
    std::unique_lock trava(mutex_);
    if (encerrado_ || !multi_) return CURLE_ABORTED_BY_CALLBACK;
    fila_.push_back(&p);
    curl_multi_wakeup(multi_);
    pronto_.wait(trava, [&] { return p.pronto; });
    return p.codigo;
  }

  void acordar() {
    std::lock_guard trava(mutex_);
    if (multi_) curl_multi_wakeup(multi_);
  }

  // Ends the thread; transfers still running end with CURLE_ABORTED_BY_CALLBACK.
  void encerrar() {
    {
      std::lock_guard trava(mutex_);
      if (encerrado_) return;
      encerrado_ = true;
      if (multi_) curl_multi_wakeup(multi_);
    }
    if (fio_.joinable()) fio_.join();
  }

 private:
  void laco() {
    std::deque<pedido*> ativos;
    for (;;) {
      {
        std::lock_guard trava(mutex_);
        if (encerrado_) break;
        for (pedido* p : fila_) {
          curl_easy_setopt(p->easy, CURLOPT_PRIVATE, p);
          if (CURLMcode m = curl_multi_add_handle(multi_, p->easy); m != CURLM_OK) {
            p->codigo = CURLE_FAILED_INIT;
            p->pronto = true;
          } else {
            ativos.push_back(p);
          }
        }
        fila_.clear();
      }
      pronto_.notify_all();
      // A paused transfer whose receiver has room again: resuming may deliver its held piece at once.
      for (pedido* p : ativos)
        if (p->retomar && (*p->retomar)()) curl_easy_pause(p->easy, CURLPAUSE_CONT);
      int rodando = 0;
      curl_multi_perform(multi_, &rodando);
      int resta = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &resta)) {
        if (msg->msg != CURLMSG_DONE) continue;
        pedido* p = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
        CURLcode codigo = msg->data.result;
        curl_multi_remove_handle(multi_, msg->easy_handle);  // its connection stays in the pool
        std::erase(ativos, p);
        std::lock_guard trava(mutex_);
        p->codigo = codigo;
        p->pronto = true;
      }
      int espera = ativos.empty() ? esperaOcioso : esperaAtivo;
      const auto agora = std::chrono::steady_clock::now();
      for (auto it = ativos.begin(); it != ativos.end();) {
        pedido* p = *it;
        const auto fim = p->prazo ? (*p->prazo)() : std::nullopt;
        if (!fim || *fim > agora) {
          if (fim) {
            const auto falta = std::chrono::ceil<std::chrono::milliseconds>(*fim - agora).count();
            espera = static_cast<int>(std::min<long long>(espera, falta));
          }
          ++it;
          continue;
        }
        curl_multi_remove_handle(multi_, p->easy);
        it = ativos.erase(it);
        std::lock_guard trava(mutex_);
        p->codigo = CURLE_OPERATION_TIMEDOUT;
        p->pronto = true;
      }
      pronto_.notify_all();
      // Idle, the thread sleeps until curl_multi_wakeup brings a new request: no periodic wake-ups.
      curl_multi_poll(multi_, nullptr, 0, espera, nullptr);
    }
    std::lock_guard trava(mutex_);
    for (pedido* p : ativos) {
      curl_multi_remove_handle(multi_, p->easy);
      p->codigo = CURLE_ABORTED_BY_CALLBACK;
      p->pronto = true;
    }
    for (pedido* p : fila_) {
      p->codigo = CURLE_ABORTED_BY_CALLBACK;
      p->pronto = true;
    }
    fila_.clear();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    pronto_.notify_all();
  }

  std::mutex mutex_;  // fila_, encerrado_, multi_ (as a pointer), pedido::codigo/pronto
  std::condition_variable pronto_;
  std::deque<pedido*> fila_;
  bool encerrado_ = false;
  CURLM* multi_ = nullptr;
  std::thread fio_;
};

transporte& unico() {
  // Never destroyed: see the top of the file.
  static transporte* t = [] {
    auto* novo = new transporte();
    std::atexit([] { unico().encerrar(); });
    return novo;
  }();
  return *t;
}

}  // namespace

CURLcode transferir(CURL* easy, const prazoTransferencia& prazo, const retomadaTransferencia& retomar) {
  return unico().executar(easy, prazo, retomar);
}

void acordar() { unico().acordar(); }

}  // namespace brasaforte
