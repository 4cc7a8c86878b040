// The stand-in's proxy on 127.0.0.1, HTTP and SOCKS5 on one port: CONNECT (or a SOCKS5 CONNECT) to
// the official hosts (port 443) or to the HTTPS listener's own address is tunnelled there; plain
// absolute-form requests for those hosts (or SOCKS5 to port 80) go to the plain-HTTP listener; anything
// else is refused (403, or SOCKS5 reply 2). Every tunnel asked for is logged. Touches only its own
// sockets and threads.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "resultado.hpp"
#include "standin.hpp"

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

  std::vector<pedidoProxy> pedidos() const;

 private:
  void aceitar();
  void atender(int cliente);
  void atenderSocks(int cliente, std::string dados);
  // Reads until `dados` holds at least `n` bytes. false: the client went, was silent 10 s, or we stop.
  bool lerAte(int fd, std::string& dados, std::size_t n);
  int conectarDestino(int porta);  // a connection to one listener, marked as the proxy's own
  void bombear(int cliente, int servidor);
  void anotar(pedidoProxy p);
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
  std::vector<pedidoProxy> pedidos_;
};

}  // namespace brasaforte::standin
