// Winsock backend of the page server (servidor_pagina.hpp): a listener on 127.0.0.1 with a port chosen
// by the system, one accepting thread, and one thread per connection, at most `limites.conexoes` at
// once (one more is closed at once, unserved). One request per connection, all of it within
// `limites.prazo` of its accept; the head is read by lerPedido and answered by responderPedido
// (resposta_pagina.cpp), as on Linux. Reads only the file tree it was given; writes nothing.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "resposta_pagina.hpp"
#include "servidor_pagina.hpp"

namespace brasaforte {

namespace {

using relogio = std::chrono::steady_clock;

struct socketDono {
  SOCKET s = INVALID_SOCKET;
  explicit socketDono(SOCKET x = INVALID_SOCKET) : s(x) {}
  socketDono(socketDono&& o) noexcept : s(std::exchange(o.s, INVALID_SOCKET)) {}
  socketDono& operator=(socketDono&&) = delete;
  socketDono(const socketDono&) = delete;
  ~socketDono() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

// Waits until `s` can be read (or written) or `prazo` has come. The socket is non-blocking, so every
// recv and send after a wait returns at once, and no single call can outlast the connection's limit.
bool esperar(SOCKET s, bool escrita, relogio::time_point prazo) {
  const auto resta = std::chrono::duration_cast<std::chrono::microseconds>(prazo - relogio::now());
  if (resta.count() <= 0) return false;
  fd_set conjunto;
  FD_ZERO(&conjunto);
  FD_SET(s, &conjunto);
  timeval t{static_cast<long>(resta.count() / 1000000), static_cast<long>(resta.count() % 1000000)};
  return select(0, escrita ? nullptr : &conjunto, escrita ? &conjunto : nullptr, nullptr, &t) == 1;
}

// An answer of a status alone (400, 431): no body, no headers of its own.
respostaPagina soStatus(unsigned status) {
  respostaPagina r;
  r.status = status;
  return r;
}

bool bloquearia() { return WSAGetLastError() == WSAEWOULDBLOCK; }

bool enviarTudo(SOCKET s, std::string_view bytes, relogio::time_point prazo) {
  while (!bytes.empty()) {
    if (!esperar(s, true, prazo)) return false;
    const int n = send(s, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)), 0);
    if (n < 0 && bloquearia()) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads up to the blank line that ends the request's head; what it holds before that line, or the
// status to refuse with (431 past the limit), or 0 when the client went away or took too long.
std::variant<std::string, unsigned> lerCabeca(SOCKET s, relogio::time_point prazo) {
  std::string entrada;
  char buffer[4096];
  for (;;) {
    const auto fim = entrada.find("\r\n\r\n");
    if (fim != std::string::npos) {
      if (fim > limiteCabecalho) return 431u;
      entrada.resize(fim);
      return entrada;
    }
    if (entrada.size() > limiteCabecalho + 3) return 431u;
    if (!esperar(s, false, prazo)) return 0u;
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n < 0 && bloquearia()) continue;
    if (n <= 0) return 0u;
    entrada.append(buffer, static_cast<std::size_t>(n));
  }
}

// After an answer: no more to send, and what the client still sends (nothing, as a rule) is read and
// dropped until it closes, so that closing does not reset the connection under an answer it has not
// read yet. Bounded like everything else by the connection's limit, and in bytes.
void encerrar(SOCKET s, relogio::time_point prazo) {
  shutdown(s, SD_SEND);
  char buffer[4096];
  std::size_t lidos = 0;
  while (lidos < limiteCabecalho && esperar(s, false, prazo)) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n < 0 && bloquearia()) continue;
    if (n <= 0) return;
    lidos += static_cast<std::size_t>(n);
  }
}

}  // namespace

struct servidorPagina::estado {
  const arvoreUi* arvore = nullptr;
  limitesPagina limites;
  std::string host;  // "127.0.0.1:<porta>"; written before serving
  SOCKET ouvinte = INVALID_SOCKET;
  bool wsa = false;
  std::thread aceitador;

  std::mutex m;
  std::condition_variable mudou;
  std::size_t ativas = 0;  // connection threads still running
  bool parando = false;
  std::vector<SOCKET> abertas;  // shut down by parar() to end their threads

  void atender(SOCKET s);
  void aceitar();
};

void servidorPagina::estado::atender(SOCKET s) {
  const auto prazo = relogio::now() + limites.prazo;
  u_long naoBloqueante = 1;
  if (ioctlsocket(s, FIONBIO, &naoBloqueante) != 0) return;
  const auto cabeca = lerCabeca(s, prazo);
  if (const unsigned* status = std::get_if<unsigned>(&cabeca)) {
    if (*status != 0) (void)enviarTudo(s, cabecalhoResposta(soStatus(*status)), prazo);
    return;
  }
  const auto pedido = lerPedido(std::get<std::string>(cabeca));
  const respostaPagina r = pedido ? responderPedido(pedido->vista(), *arvore, host) : soStatus(400);
  if (!enviarTudo(s, cabecalhoResposta(r), prazo)) return;
  // A refusal (imediata) ends the connection at once: whatever the client sends after its head (a
  // body) is never read.
  if (r.imediata) return;
  if (pedido && pedido->metodo != "HEAD" && !enviarTudo(s, r.corpo, prazo)) return;
  encerrar(s, prazo);
}

void servidorPagina::estado::aceitar() {
  const SOCKET escuta = ouvinte;  // parar() closes it, and clears the field, under the lock
  for (;;) {
    SOCKET c = accept(escuta, nullptr, nullptr);
    std::unique_lock trava(m);
    if (parando) {
      if (c != INVALID_SOCKET) closesocket(c);
      return;
    }
    if (c == INVALID_SOCKET) {
      // Out of sockets or memory, say: the listener stays ready, so wait a little instead of spinning.
      mudou.wait_for(trava, std::chrono::milliseconds(100));
      continue;
    }
    // Beyond the limit a connection is not kept waiting: it is closed unserved, at once.
    if (ativas >= limites.conexoes) {
      closesocket(c);
      continue;
    }
    ++ativas;
    abertas.push_back(c);
    try {
      std::thread([this, c] {
        atender(c);
        std::lock_guard t(m);
        std::erase(abertas, c);
        closesocket(c);
        --ativas;
        mudou.notify_all();
      }).detach();
    } catch (...) {
      std::erase(abertas, c);
      closesocket(c);
      --ativas;
    }
  }
}

servidorPagina::servidorPagina(const arvoreUi& arvore, limitesPagina limites) : e_(std::make_unique<estado>()) {
  e_->arvore = &arvore;
  e_->limites = limites;
}

servidorPagina::~servidorPagina() { parar(); }

resultado<std::string> servidorPagina::iniciar() {
  if (e_->ouvinte != INVALID_SOCKET || e_->aceitador.joinable()) return falha("o servidor local já foi iniciado");
  WSADATA dados;
  if (WSAStartup(MAKEWORD(2, 2), &dados) != 0) return falha("não foi possível iniciar a rede do Windows");
  e_->wsa = true;
  socketDono ouvinte(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (ouvinte.s == INVALID_SOCKET)
    return falha("não foi possível escutar em 127.0.0.1: erro " + std::to_string(WSAGetLastError()));
  // No other program may take the same port over while the launcher listens on it.
  BOOL exclusivo = TRUE;
  setsockopt(ouvinte.s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo), sizeof exclusivo);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int n = sizeof a;
  if (bind(ouvinte.s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ouvinte.s, SOMAXCONN) != 0 ||
      getsockname(ouvinte.s, reinterpret_cast<sockaddr*>(&a), &n) != 0 || ntohs(a.sin_port) == 0)
    return falha("não foi possível escutar em 127.0.0.1: erro " + std::to_string(WSAGetLastError()));
  e_->host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  e_->ouvinte = std::exchange(ouvinte.s, INVALID_SOCKET);
  try {
    e_->aceitador = std::thread([e = e_.get()] { e->aceitar(); });
  } catch (...) {
    closesocket(std::exchange(e_->ouvinte, INVALID_SOCKET));
    return falha("não foi possível criar a tarefa do servidor local");
  }
  return e_->host;
}

void servidorPagina::parar() {
  {
    std::lock_guard trava(e_->m);
    e_->parando = true;
    // Closing the sockets ends the blocking accept and recv calls.
    if (e_->ouvinte != INVALID_SOCKET) closesocket(std::exchange(e_->ouvinte, INVALID_SOCKET));
    for (SOCKET c : e_->abertas) shutdown(c, SD_BOTH);
  }
  e_->mudou.notify_all();
  if (e_->aceitador.joinable()) e_->aceitador.join();
  std::unique_lock trava(e_->m);
  e_->mudou.wait(trava, [&] { return e_->ativas == 0; });
  trava.unlock();
  if (std::exchange(e_->wsa, false)) WSACleanup();
}

}  // namespace brasaforte
