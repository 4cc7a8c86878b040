// Raw HTTP helpers (http_cru.hpp) over POSIX sockets; descriptors counted in /proc/self/fd.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "http_cru.hpp"

namespace brasaforte::teste {

namespace {

// Opens loopback TCP connections and moves raw bytes over them in two ways. trocar does a whole
// exchange in one call and blocks until the server closes, so its request has to ask for that.
// conexaoTeste keeps its socket for its lifetime and reads through ler, which waits in poll under
// a deadline and records the end in fim_.
int conectar(int porta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool enviarTudo(int fd, std::string_view bytes) {
  for (std::size_t enviado = 0; enviado < bytes.size();) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return; without it SIGPIPE would by default end the test process.
    const auto n = ::send(fd, bytes.data() + enviado, bytes.size() - enviado, MSG_NOSIGNAL);
    if (n <= 0) return false;
    enviado += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int descritoresAbertos() {
  int n = 0;
  std::error_code e;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", e); !e && it != std::filesystem::directory_iterator();
       it.increment(e))
    ++n;
  return n - 1;  // the iterator's own
}

std::optional<respostaHttp> trocar(int porta, std::string_view pedido) {
  const int fd = conectar(porta);
  if (fd < 0) return std::nullopt;
  // Closes the socket on each return below, which also keeps the descriptor count steady between
  // exchanges.
  struct fechar {
    int fd;
    ~fechar() { ::close(fd); }
  } guarda{fd};
  if (!enviarTudo(fd, pedido)) return std::nullopt;
  std::string bruto;
  char bloco[16384];
  while (true) {
    const auto n = ::recv(fd, bloco, sizeof bloco, 0);
    // A reset ends the loop just as a close does, and what came before it is still parsed.
    if (n <= 0) break;
    bruto.append(bloco, static_cast<std::size_t>(n));
  }
  return lerResposta(bruto);
}

conexaoTeste::conexaoTeste(int porta) : fd_(conectar(porta)) {}

conexaoTeste::~conexaoTeste() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
}

bool conexaoTeste::enviar(std::string_view bytes) { return fd_ >= 0 && enviarTudo(static_cast<int>(fd_), bytes); }

bool conexaoTeste::ler(std::chrono::steady_clock::time_point limite) {
  char bloco[65536];
  while (fd_ >= 0 && !fim_) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    // Zero milliseconds left still goes on to one poll that does not block, so bytes already
    // waiting are picked up.
    if (resta.count() < 0) return false;
    pollfd p{static_cast<int>(fd_), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;  // checked again at the top
    const auto n = ::recv(static_cast<int>(fd_), bloco, sizeof bloco, 0);
    if (n > 0) {
      recebido_.append(bloco, static_cast<std::size_t>(n));
      return true;
    }
    // An interrupted read goes round again with the time that is left. Once fim_ is set, later
    // calls return false without touching the socket.
    if (n == 0 || errno != EINTR) fim_ = true;  // closed, or reset
  }
  return false;
}

}  // namespace brasaforte::teste
