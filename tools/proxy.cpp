// The stand-in's proxy: a thread per client connection, bytes pumped both ways until either side ends
// or the proxy stops. One port speaks both HTTP (CONNECT and absolute-form requests) and SOCKS5, told
// apart by the first byte. Touches only its own sockets and threads.
#include "proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>

#include "constantes.hpp"

namespace brasaforte::standin {
namespace {

// Closes a socket on every path.
struct descritor {
  int fd = -1;
  // Takes ownership of `f`; -1 is accepted and means there is nothing to close, so a failed
  // connection can be wrapped before it is checked.
  explicit descritor(int f) : fd(f) {}
  ~descritor() { if (fd >= 0) ::close(fd); }
  // A copy would close the same number twice, and by then another thread's socket could have it.
  descritor(const descritor&) = delete;
  descritor& operator=(const descritor&) = delete;
};

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE that would end the process. With n = 0 it sends nothing and
// succeeds.
bool enviarTudo(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// The caller owns the returned socket; on -1 nothing is left open.
int conectarLocal(int porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Serves both the listening socket, to learn the port the system chose for 0, and the upstream
// sockets, to record which ports are ours. Returns 0 on failure.
int portaLocal(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

std::string minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True when `host` is an address rather than a name: IPv4 digits and dots, or a bracketed IPv6 one.
bool ehEndereco(std::string_view host) {
  if (host.starts_with('[')) return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// "host:port" → host (brackets kept).
std::string_view hostDe(std::string_view autoridade) {
  // In "[::1]:443" the colons inside the brackets must not end the host: the search starts at the
  // "]" (index 4), finds the colon at 5 and returns "[::1]". With no port the whole text comes
  // back.
  const auto fimV6 = autoridade.starts_with('[') ? autoridade.find(']') : std::string_view::npos;
  const auto dois = autoridade.find(':', fimV6 == std::string_view::npos ? 0 : fimV6);
  return autoridade.substr(0, dois);
}

}  // namespace

// The two ports and the pipe are set before the accepting thread starts, since the threads read
// them without the mutex. A failure midway leaves its descriptors in the members, where parar()
// closes them.
resultado<int> proxy::iniciar(int porta, int portaHttps, int portaHttp) {
  portaHttps_ = portaHttps;
  portaHttp_ = portaHttp;
  if (::pipe2(acorda_, O_CLOEXEC) != 0) return falha("pipe2");
  escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (escuta_ < 0) return falha("socket");
  int um = 1;
  ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 64) != 0)
    return falha("proxy: porta " + std::to_string(porta) + " indisponível: " + std::strerror(errno));
  int escolhida = portaLocal(escuta_);
  aceitador_ = std::thread([this] { aceitar(); });
  return escolhida;
}

// The order matters: wake the threads, join the acceptor so that no connection can be added, join
// the connections, and only then close the descriptors they were polling. `parando_` is not reset,
// so an object stops once.
void proxy::parar() {
  if (parando_.exchange(true)) return;
  if (acorda_[1] >= 0) {
    char c = 0;
    // No thread reads this byte, so the pipe stays readable and a single write wakes all the
    // polls, present and later.
    [[maybe_unused]] auto n = ::write(acorda_[1], &c, 1);
  }
  if (aceitador_.joinable()) aceitador_.join();
  std::vector<std::thread> fios;
  {
    std::lock_guard trava(mutex_);
    // The threads are moved out so that the joins happen without the mutex: a connection still
    // finishing may need it in anotar() or conectarDestino(), and would otherwise wait forever.
    fios.swap(conexoes_);
  }
  for (auto& t : fios) t.join();
  for (int* fd : {&escuta_, &acorda_[0], &acorda_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::vector<pedidoProxy> proxy::pedidos() const {
  std::lock_guard trava(mutex_);
  return pedidos_;
}

void proxy::anotar(pedidoProxy p) {
  std::lock_guard trava(mutex_);
  pedidos_.push_back(std::move(p));
}

// A listener sees the upstream socket's local port as its peer's port, which is what
// conectarDestino() recorded.
bool proxy::ehDoProxy(int portaLocal) const {
  std::lock_guard trava(mutex_);
  return portasProprias_.contains(portaLocal);
}

void proxy::aceitar() {
  for (;;) {
    pollfd p[2] = {{escuta_, POLLIN, 0}, {acorda_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over a client that is waiting at the same moment.
    if (p[1].revents) return;
    int c = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::lock_guard trava(mutex_);
    // The new thread owns `c`: atender() wraps it at once and closes it on return. The thread
    // object stays in `conexoes_` until parar() joins it.
    conexoes_.emplace_back([this, c] { atender(c); });
  }
}

// Which listener a request goes to: its port, or 0 when the target is refused.
int proxy::destino(const std::string& metodo, const std::string& alvo) const {
  std::string d(dominioOficial);
  std::string a = minusculas(alvo);
  if (metodo == "CONNECT") {
    // Whole strings are compared, so a longer name that merely contains the official one is
    // refused.
    if (a == d + ":443" || a == "www." + d + ":443" || a == "127.0.0.1:" + std::to_string(portaHttps_))
      return portaHttps_;
    return 0;
  }
  if (portaHttp_ == 0 || !a.starts_with("http://")) return 0;
  std::string autoridade = a.substr(7, a.find('/', 7) == std::string::npos ? std::string::npos : a.find('/', 7) - 7);
  if (autoridade == d || autoridade == "www." + d || autoridade == d + ":80" || autoridade == "www." + d + ":80" ||
      autoridade == "127.0.0.1:" + std::to_string(portaHttp_))
    return portaHttp_;
  return 0;
}

bool proxy::lerAte(int fd, std::string& dados, std::size_t n) {
  char buf[4096];
  // Bytes already held count, so a client that sent several steps at once is not read again. A
  // read may also bring more than `n`; the surplus stays in `dados` for the next step.
  while (dados.size() < n) {
    pollfd p[2] = {{fd, POLLIN, 0}, {acorda_[0], POLLIN, 0}};
    // The 10 s limit applies to each wait, not to the whole read. Readability of the pipe ends the
    // read even if client data is there too.
    if (::poll(p, 2, 10000) <= 0 || p[1].revents) return false;
    ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return false;
    dados.append(buf, static_cast<std::size_t>(k));
  }
  return true;
}

int proxy::conectarDestino(int cliente) {
  // `cliente` here is the port of the listener to reach, not a descriptor.
  int fd = conectarLocal(cliente);
  if (fd < 0) return -1;
  std::lock_guard trava(mutex_);
  portasProprias_.insert(portaLocal(fd));
  return fd;
}

void proxy::bombear(int cliente, int servidor) {
  char buf[16384];
  // Both ways until one side ends: neither listener needs a half-closed connection.
  for (;;) {
    pollfd p[3] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}, {acorda_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[2].revents) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors also set revents; recv then returns 0 or less and the tunnel ends.
      if (!p[i].revents) continue;
      ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
      // 1 - i is the opposite side: what index 0 (client) sends goes to index 1 (server), and the
      // reverse.
      if (n <= 0 || !enviarTudo(p[1 - i].fd, buf, static_cast<std::size_t>(n))) return;
    }
  }
}

void proxy::atender(int fdCliente) {
  descritor cliente(fdCliente);
  std::string cabecalho;
  // One byte is enough to choose the protocol: 5 is the SOCKS version, which no HTTP method starts
  // with. The bytes read so far are handed on, not lost.
  if (!lerAte(cliente.fd, cabecalho, 1)) return;
  if (cabecalho[0] == 0x05) {
    atenderSocks(cliente.fd, std::move(cabecalho));
    return;
  }
  // The request head: up to the blank line, at most 64 KiB.
  while (cabecalho.find("\r\n\r\n") == std::string::npos) {
    // size() + 1 asks for at least one more byte, whatever has arrived.
    if (cabecalho.size() > 65536 || !lerAte(cliente.fd, cabecalho, cabecalho.size() + 1)) return;
  }
  std::string_view linha(cabecalho.data(), cabecalho.find("\r\n"));
  auto e1 = linha.find(' ');
  // Passing npos through unchanged keeps e1 + 1 from wrapping to 0 and finding a space from the
  // start.
  auto e2 = linha.find(' ', e1 == std::string_view::npos ? e1 : e1 + 1);
  if (e1 == std::string_view::npos || e2 == std::string_view::npos) return;
  std::string metodo(linha.substr(0, e1));
  std::string alvo(linha.substr(e1 + 1, e2 - e1 - 1));
  {
    std::string autoridade = alvo;
    if (metodo != "CONNECT") {
      const auto inicio = alvo.find("//");
      autoridade = inicio == std::string::npos ? "" : alvo.substr(inicio + 2, alvo.find('/', inicio + 2) - inicio - 2);
    }
    // Logged before the target is judged, so refused requests appear in pedidos() too.
    anotar({.protocolo = "http", .destino = autoridade, .porNome = !ehEndereco(hostDe(autoridade))});
  }
  int porta = destino(metodo, alvo);
  if (porta == 0) {
    static constexpr std::string_view proibido = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    enviarTudo(cliente.fd, proibido.data(), proibido.size());
    return;
  }
  descritor servidor(conectarDestino(porta));
  if (servidor.fd < 0) {
    static constexpr std::string_view falhou = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    enviarTudo(cliente.fd, falhou.data(), falhou.size());
    return;
  }
  if (metodo == "CONNECT") {
    static constexpr std::string_view aberto = "HTTP/1.1 200 Connection established\r\n\r\n";
    // Bytes after the blank line already belong to the tunnel, so they go to the server once the
    // client has its 200; dropping them would break a client that did not wait.
    std::size_t fim = cabecalho.find("\r\n\r\n") + 4;
    if (!enviarTudo(cliente.fd, aberto.data(), aberto.size()) ||
        !enviarTudo(servidor.fd, cabecalho.data() + fim, cabecalho.size() - fim))
      return;
  } else if (!enviarTudo(servidor.fd, cabecalho.data(), cabecalho.size())) {
    return;
  }
  bombear(cliente.fd, servidor.fd);
}

// SOCKS5 (RFC 1928) without authentication, CONNECT only: the official names at ports 443 and 80, or
// the listeners' own loopback addresses. The destination is logged as the client named it.
void proxy::atenderSocks(int cliente, std::string dados) {
  auto responder = [&](unsigned char codigo) {
    // Version, reply code, reserved byte, address type 1 (IPv4), then address and port left at
    // zero: ten bytes for success and refusal alike.
    const char r[] = {5, static_cast<char>(codigo), 0, 1, 0, 0, 0, 0, 0, 0};
    return enviarTudo(cliente, r, sizeof r);
  };
  // Greeting: version, the number of methods, the methods.
  if (!lerAte(cliente, dados, 2) || !lerAte(cliente, dados, 2 + static_cast<unsigned char>(dados[1]))) return;
  const std::string metodos = dados.substr(2, static_cast<unsigned char>(dados[1]));
  dados.erase(0, 2 + metodos.size());
  const bool semSenha = metodos.find('\0') != std::string::npos;
  // 0xff tells the client that none of its methods is acceptable; the next line then ends the
  // connection.
  const char escolha[] = {5, static_cast<char>(semSenha ? 0x00 : 0xff)};
  if (!enviarTudo(cliente, escolha, sizeof escolha) || !semSenha) return;

  // Request: version, command, reserved, address type, address, port.
  if (!lerAte(cliente, dados, 5)) return;
  const auto comando = static_cast<unsigned char>(dados[1]), tipo = static_cast<unsigned char>(dados[3]);
  std::size_t tamanho = 0;
  // The request's full length, port included; 0 marks an unknown address type. A name of 11
  // characters gives 4 + 1 + 11 + 2 = 18.
  if (tipo == 1) tamanho = 4 + 4 + 2;
  else if (tipo == 3) tamanho = 4 + 1 + static_cast<unsigned char>(dados[4]) + 2;
  else if (tipo == 4) tamanho = 4 + 16 + 2;
  if (tamanho == 0) {
    responder(8);  // address type not supported
    return;
  }
  if (!lerAte(cliente, dados, tamanho)) return;
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(dados[i]); };
  // The port is the last two bytes, high one first: 1 and 187 give 256 + 187 = 443. `u` avoids
  // negative values from a signed char.
  const int portaPedida = u(tamanho - 2) << 8 | u(tamanho - 1);
  std::string host;
  if (tipo == 1) {
    host = std::to_string(u(4)) + "." + std::to_string(u(5)) + "." + std::to_string(u(6)) + "." + std::to_string(u(7));
  } else if (tipo == 3) {
    host = minusculas(dados.substr(5, u(4)));
  } else {
    char texto[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, dados.data() + 4, texto, sizeof texto);
    host = std::string("[") + texto + "]";
  }
  // What remains was sent ahead of the reply and is forwarded after the connection opens.
  dados.erase(0, tamanho);
  anotar({.protocolo = "socks5", .destino = host + ":" + std::to_string(portaPedida), .porNome = tipo == 3});
  if (comando != 1) {
    responder(7);  // command not supported
    return;
  }
  const std::string d(dominioOficial);
  int porta = 0;
  // A name is accepted only at the two standard ports. An IPv6 address matches neither this line
  // nor the next, so `porta` stays 0 and it is refused.
  if (tipo == 3 && (host == d || host == "www." + d)) porta = portaPedida == 443 ? portaHttps_ : portaPedida == 80 ? portaHttp_ : 0;
  if (tipo == 1 && host == "127.0.0.1" && (portaPedida == portaHttps_ || portaPedida == portaHttp_)) porta = portaPedida;
  if (porta == 0) {
    responder(2);  // connection not allowed by ruleset
    return;
  }
  descritor servidor(conectarDestino(porta));
  if (servidor.fd < 0) {
    responder(5);  // connection refused
    return;
  }
  // The success reply must reach the client before any server byte, so it is sent before pumping
  // starts.
  if (!responder(0) || !enviarTudo(servidor.fd, dados.data(), dados.size())) return;
  bombear(cliente, servidor.fd);
}

}  // namespace brasaforte::standin
