// Raw HTTP helpers (http_cru.hpp) over Winsock; the process's handles stand for its descriptors.
#include <winsock2.h>
#include <windows.h>

#include "http_cru.hpp"

namespace brasaforte::teste {

namespace {

// Winsock for the life of the test program.
const bool redeIniciada = [] {
  // This runs during static initialization, before main, so no socket call in a test body precedes
  // it; a failed startup makes conectar return -1.
  WSADATA dados;
  return WSAStartup(MAKEWORD(2, 2), &dados) == 0;
}();

// Every failure gives -1, the value that the class tests with fd_ >= 0, and a socket whose connect
// failed is closed first.
std::intptr_t conectar(int porta) {
  if (!redeIniciada) return -1;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<u_short>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    closesocket(s);
    return -1;
  }
  return static_cast<std::intptr_t>(s);
}

bool enviarTudo(SOCKET s, std::string_view bytes) {
  while (!bytes.empty()) {
    // send takes an int length and may accept fewer bytes than offered, so each call offers at
    // most 65536 and only the accepted count is dropped from the view.
    const int n = send(s, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int descritoresAbertos() {
  DWORD n = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &n) ? static_cast<int>(n) : -1;
}

std::optional<respostaHttp> trocar(int porta, std::string_view pedido) {
  conexaoTeste c(porta);
  if (!c.conectada() || !c.enviar(pedido)) return std::nullopt;
  // The result is ignored: if the wait runs out, whatever arrived is still parsed.
  c.esperarFim();
  return lerResposta(c.recebido());
}

conexaoTeste::conexaoTeste(int porta) : fd_(conectar(porta)) {}

conexaoTeste::~conexaoTeste() {
  if (fd_ >= 0) closesocket(static_cast<SOCKET>(fd_));
}

bool conexaoTeste::enviar(std::string_view bytes) { return fd_ >= 0 && enviarTudo(static_cast<SOCKET>(fd_), bytes); }

bool conexaoTeste::ler(std::chrono::steady_clock::time_point limite) {
  char bloco[65536];
  const SOCKET s = static_cast<SOCKET>(fd_);
  while (fd_ >= 0 && !fim_) {
    const auto resta = std::chrono::duration_cast<std::chrono::microseconds>(limite - std::chrono::steady_clock::now());
    // With exactly zero left, select still polls once.
    if (resta.count() < 0) return false;
    // select overwrites the set, so it is rebuilt on each round.
    fd_set leitura;
    FD_ZERO(&leitura);
    FD_SET(s, &leitura);
    // 2500000 microseconds become 2 seconds and 500000 microseconds.
    timeval t{static_cast<long>(resta.count() / 1000000), static_cast<long>(resta.count() % 1000000)};
    // Winsock ignores the first argument, so 0 will do.
    if (select(0, &leitura, nullptr, nullptr, &t) <= 0) continue;  // checked again at the top
    const int n = recv(s, bloco, sizeof bloco, 0);
    if (n > 0) {
      recebido_.append(bloco, static_cast<std::size_t>(n));
      return true;
    }
    fim_ = true;  // closed, or reset
  }
  return false;
}

}  // namespace brasaforte::teste
