// A loopback port where nothing listens, held for as long as this lives: a proxy or a site there refuses
// every connection at once, so the launcher's requests fail without leaving the machine. Include after
// <winsock2.h>, before anything that includes <windows.h>.
#pragma once

#include <winsock2.h>

namespace teste {

class portaFechada {
 public:
  portaFechada() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
  }
  ~portaFechada() {
    closesocket(s_);
    WSACleanup();
  }
  portaFechada(const portaFechada&) = delete;
  portaFechada& operator=(const portaFechada&) = delete;
  int porta() const { return porta_; }

 private:
  SOCKET s_;
  int porta_ = 0;
};

}  // namespace teste
