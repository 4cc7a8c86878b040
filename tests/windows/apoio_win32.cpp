// Helpers of apoio_win32.hpp on Winsock and Win32.
#include "apoio_win32.hpp"

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace brasaforte::teste {

namespace {
struct iniciarWinsock {
  iniciarWinsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};
// The function-local static runs WSAStartup once, on the first call, even when several threads
// arrive together.
void winsock() { static iniciarWinsock w; }
}  // namespace

std::string trocarHttp(int porta, const std::string& pedido) {
  winsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(porta));
  std::string resposta;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    send(s, pedido.data(), static_cast<int>(pedido.size()), 0);
    char b[4096];
    // recv gives 0 once the server closes and a negative value on error; both end the loop, so a
    // broken exchange returns whatever had arrived.
    for (int n; (n = recv(s, b, sizeof b, 0)) > 0;) resposta.append(b, static_cast<std::size_t>(n));
  }
  closesocket(s);
  return resposta;
}

// Shared by the acceptor, the connection threads and the owner; `m` guards `abertas` and `fios`
// while the acceptor may still add to them.
struct servidorRoteiro::estado {
  std::function<std::string(const std::string&)> responder;
  SOCKET ouvinte = INVALID_SOCKET;
  int porta = 0;
  std::atomic<int> pedidos{0};
  std::atomic<bool> fim{false};
  std::mutex m;
  std::vector<SOCKET> abertas;
  std::vector<std::thread> fios;
  std::thread aceitador;
};

servidorRoteiro::servidorRoteiro(std::function<std::string(const std::string&)> responder)
    : e_(std::make_shared<estado>()) {
  winsock();
  e_->responder = std::move(responder);
  e_->ouvinte = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // sin_port stays 0, so bind picks a free port and getsockname below reads back which one.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int n = sizeof a;
  bind(e_->ouvinte, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(e_->ouvinte, 16);
  getsockname(e_->ouvinte, reinterpret_cast<sockaddr*>(&a), &n);
  e_->porta = ntohs(a.sin_port);
  e_->aceitador = std::thread([e = e_] {
    for (;;) {
      SOCKET c = accept(e->ouvinte, nullptr, nullptr);
      if (c == INVALID_SOCKET || e->fim) {
        if (c != INVALID_SOCKET) closesocket(c);
        return;
      }
      std::lock_guard t(e->m);
      e->abertas.push_back(c);
      e->fios.emplace_back([e, c] {
        std::string cabeca;
        char b[4096];
        // The head may arrive in several pieces; a client that closes before the blank line is not
        // counted.
        while (cabeca.find("\r\n\r\n") == std::string::npos) {
          int n = recv(c, b, sizeof b, 0);
          if (n <= 0) return;
          cabeca.append(b, static_cast<std::size_t>(n));
        }
        ++e->pedidos;
        // Runs on the connection's own thread without the lock, so `responder` may be called
        // concurrently.
        const std::string r = e->responder(cabeca.substr(0, cabeca.find("\r\n\r\n")));
        if (r.empty()) {
          while (recv(c, b, sizeof b, 0) > 0) {
          }
          return;
        }
        std::string_view resto = r;
        while (!resto.empty()) {
          int n = send(c, resto.data(), static_cast<int>(resto.size()), 0);
          if (n <= 0) break;
          resto.remove_prefix(static_cast<std::size_t>(n));
        }
        // Ends the answer for the client, but the handle stays in `abertas` until the destructor
        // closes it.
        shutdown(c, SD_SEND);
      });
    }
  });
}

servidorRoteiro::~servidorRoteiro() {
  // Set before the waking connection, so the acceptor sees it and returns instead of serving that
  // connection.
  e_->fim = true;
  // A connection of our own wakes the blocked accept (closing the socket does not, under Wine).
  trocarHttp(e_->porta, "");
  closesocket(e_->ouvinte);
  e_->aceitador.join();
  {
    std::lock_guard t(e_->m);
    // Unblocks threads waiting in recv, including held connections; without it the joins below
    // could wait forever. Handles are closed only after those joins, when no thread uses them.
    for (SOCKET c : e_->abertas) shutdown(c, SD_BOTH);
  }
  for (auto& f : e_->fios) f.join();
  for (SOCKET c : e_->abertas) closesocket(c);
}

int servidorRoteiro::porta() const { return e_->porta; }
int servidorRoteiro::pedidos() const { return e_->pedidos; }

}  // namespace brasaforte::teste
