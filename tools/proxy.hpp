// The stand-in's HTTP proxy on 127.0.0.1: CONNECT to the official hosts (port 443) or to the HTTPS
// listener's own address is tunnelled there; plain absolute-form requests for those hosts go to the
// plain-HTTP listener; anything else gets 403. Touches only its own sockets and threads.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "resultado.hpp"

namespace brasaforte::standin {

class proxy {
 public:
  proxy() = default;
  ~proxy() { parar(); }
  proxy(const proxy&) = delete;
  proxy& operator=(const proxy&) = delete;

  // Listens on 127.0.0.1:`porta` (0: chosen by the system) and forwards to the two listeners.
  resultado<int> iniciar(int porta, int portaHttps, int portaHttp);
  void parar();

  // True when a listener's peer at this port is one of the proxy's own upstream sockets.
  bool ehDoProxy(int portaLocal) const;

 private:
  void aceitar();
  void atender(int cliente);
  int destino(const std::string& metodo, const std::string& alvo) const;

  int escuta_ = -1;
  int acorda_[2] = {-1, -1};  // a pipe whose readability tells every thread to stop
  int portaHttps_ = 0;
  int portaHttp_ = 0;
  std::atomic<bool> parando_{false};
  std::thread aceitador_;
  mutable std::mutex mutex_;
  std::vector<std::thread> conexoes_;
  std::set<int> portasProprias_;
};

}  // namespace brasaforte::standin
