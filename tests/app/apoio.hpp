// Helpers shared by the app tests: temporary folders, small scripts, waiting for a file, the test
// process's zombie children and open descriptors, and raw HTTP/1.1 over loopback sockets.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brasaforte::teste {

// A fresh folder under the system's temporary folder, removed with everything in it.
class pastaTemporaria {
 public:
  pastaTemporaria();
  ~pastaTemporaria();
  pastaTemporaria(const pastaTemporaria&) = delete;
  pastaTemporaria& operator=(const pastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(std::string_view nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

void escrever(const std::filesystem::path& arquivo, std::string_view conteudo);
std::string ler(const std::filesystem::path& arquivo);

// Writes a /bin/sh script with `corpo` after the "#!" line and makes it executable.
void escreverScript(const std::filesystem::path& arquivo, std::string_view corpo);

// A script body that records, NUL-separated, its working folder and then each argument into
// `registro` (written beside and renamed, so the file appears complete or not at all).
std::string scriptQueRegistra(const std::filesystem::path& registro);

// The contents of `arquivo` split at NUL bytes, once it exists; nullopt when it did not appear within
// `espera` (a generous bound for a slow machine, not a speed requirement).
std::optional<std::vector<std::string>> esperarRegistro(const std::filesystem::path& arquivo,
                                                        std::chrono::milliseconds espera = std::chrono::seconds(20));

// Process ids of children of this process that are zombies.
std::vector<int> filhosZumbis();

// How many file descriptors this process has open.
int descritoresAbertos();

// Sets an environment variable for the life of the object, then restores it.
class variavelTemporaria {
 public:
  variavelTemporaria(const char* nome, const char* valor);  // valor null: unset
  ~variavelTemporaria();
  variavelTemporaria(const variavelTemporaria&) = delete;
  variavelTemporaria& operator=(const variavelTemporaria&) = delete;

 private:
  std::string nome_;
  std::optional<std::string> antes_;
};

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

  int fd_ = -1;
  std::string recebido_;
  bool fim_ = false;
};

// "<metodo> <alvo> HTTP/1.1" with the given Host (none when null), Connection: close and `extras`.
std::string pedido(std::string_view metodo, std::string_view alvo, const char* host, std::string_view extras = "");

}  // namespace brasaforte::teste
