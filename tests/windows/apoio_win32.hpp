// Helpers of the Windows suites: a temporary folder with a non-ASCII name, small file readers and
// writers, one HTTP exchange over a loopback socket, and a scripted loopback HTTP server.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace brasaforte::teste {

// A fresh folder "João-<n>" under the temporary folder, removed with its contents afterwards.
class pastaTemporaria {
 public:
  pastaTemporaria();
  ~pastaTemporaria();
  pastaTemporaria(const pastaTemporaria&) = delete;
  pastaTemporaria& operator=(const pastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::wstring& nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

void escreverArquivo(const std::filesystem::path& p, const std::string& conteudo);
std::string lerArquivo(const std::filesystem::path& p);

// Sends `pedido` (a whole HTTP request) to 127.0.0.1:`porta` and returns everything the server sent
// until it closed the connection (the request should say "Connection: close").
std::string trocarHttp(int porta, const std::string& pedido);

// A plain-HTTP server on 127.0.0.1 whose every answer is written by `responder` from the request's
// head (request line and headers): it returns the raw bytes to send, and the connection is closed
// after them. An empty answer holds the connection open, silent, until the server stops.
class servidorRoteiro {
 public:
  explicit servidorRoteiro(std::function<std::string(const std::string& cabeca)> responder);
  ~servidorRoteiro();
  servidorRoteiro(const servidorRoteiro&) = delete;
  servidorRoteiro& operator=(const servidorRoteiro&) = delete;
  int porta() const;
  int pedidos() const;  // requests answered or held so far
  struct estado;

 private:
  std::shared_ptr<estado> e_;
};

}  // namespace brasaforte::teste
