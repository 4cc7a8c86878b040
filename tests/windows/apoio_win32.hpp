// Helpers of the Windows suites: one HTTP exchange over a loopback socket and a scripted loopback HTTP
// server; and, from apoio/, the temporary folder (with a non-ASCII name here) and small file readers and
// writers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte::teste {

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
