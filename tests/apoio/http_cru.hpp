// Raw HTTP/1.1 over loopback sockets for the page-server suite, which runs on Linux and, built for
// Windows, under Wine: one exchange, a connection held open and fed bit by bit, a response parser, and
// the count of the process's open descriptors (handles on Windows). Sockets only; no files.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brasaforte::teste {

// How many file descriptors this process has open (on Windows: handles, sockets among them).
int descritoresAbertos();

// One raw HTTP response.
struct respostaHttp {
  int status = 0;
  std::multimap<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;
  bool tem(const std::string& nome) const { return cabecalhos.count(nome) != 0; }
  std::string valor(const std::string& nome) const;  // "" when absent
};

// The first response in raw bytes, its body being everything after the headers; nullopt when they
// hold no complete status line and headers.
std::optional<respostaHttp> lerResposta(std::string_view bruto);

// Connects to 127.0.0.1:`porta`, sends `pedido` as it stands, reads until the server closes and
// parses one response. Ask with "Connection: close". nullopt when nothing parseable came back.
std::optional<respostaHttp> trocar(int porta, std::string_view pedido);

// A connection to 127.0.0.1:`porta` that a test holds open, sends on bit by bit and watches for the
// server's end. Every wait has a hang guard, generous for a slow machine, never a speed requirement.
class conexaoTeste {
 public:
  explicit conexaoTeste(int porta);
  ~conexaoTeste();
  conexaoTeste(const conexaoTeste&) = delete;
  conexaoTeste& operator=(const conexaoTeste&) = delete;

  bool conectada() const { return fd_ >= 0; }
  // Sends every byte; false when the server has gone.
  bool enviar(std::string_view bytes);
  // Reads until the server ends the connection (true: closed or reset) or `espera` has passed (false).
  bool esperarFim(std::chrono::milliseconds espera = std::chrono::seconds(20));
  // Reads until one whole response (its body as long as its Content-Length) has come, and returns it;
  // nullopt when the server ended the connection first or `espera` passed.
  std::optional<respostaHttp> esperarResposta(std::chrono::milliseconds espera = std::chrono::seconds(20));
  // Everything read so far.
  const std::string& recebido() const { return recebido_; }

 private:
  bool ler(std::chrono::steady_clock::time_point limite);  // one read; false when nothing came in time

  std::intptr_t fd_ = -1;  // a socket; -1 when the connection failed
  std::string recebido_;
  bool fim_ = false;
};

// "<metodo> <alvo> HTTP/1.1" with the given Host (none when null), Connection: close and `extras`.
std::string pedido(std::string_view metodo, std::string_view alvo, const char* host, std::string_view extras = "");

}  // namespace brasaforte::teste
