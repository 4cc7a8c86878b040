// Winsock backend of the page server (servidor_pagina.hpp): a listener on 127.0.0.1 with a port chosen
// by the system, one accepting thread, and one thread per connection (at most `limites.conexoes` at
// once; more wait in the system's queue). One request per connection; the answer itself is responderPedido's
// (resposta_pagina.cpp), as on Linux. Reads only the file tree it was given; writes nothing.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "resposta_pagina.hpp"
#include "texto.hpp"
#include "servidor_pagina.hpp"

namespace brasaforte {

namespace {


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

bool enviarTudo(SOCKET s, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = send(s, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view semEspacos(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a request target, without its query, percent-decoded (nullopt: malformed).
std::optional<std::string> caminhoDe(std::string_view alvo) {
  alvo = alvo.substr(0, alvo.find_first_of("?#"));
  std::string c;
  for (std::size_t i = 0; i < alvo.size(); ++i) {
    if (alvo[i] != '%') {
      c += alvo[i];
      continue;
    }
    if (i + 2 >= alvo.size() || valorHex(alvo[i + 1]) < 0 || valorHex(alvo[i + 2]) < 0) return std::nullopt;
    c += static_cast<char>(valorHex(alvo[i + 1]) * 16 + valorHex(alvo[i + 2]));
    i += 2;
  }
  return c;
}

bool responderErro(SOCKET s, unsigned status) {
  return enviarTudo(s, "HTTP/1.1 " + std::to_string(status) + " " + fraseStatus(status) +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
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
  int ativas = 0;       // connection threads still running
  bool parando = false;
  std::vector<SOCKET> abertas;  // closed by parar() to end their threads

  void atender(SOCKET s);
  void aceitar();
};

// One connection: requests one after another until the client closes, asks to close, goes idle or
// sends something malformed.
void servidorPagina::estado::atender(SOCKET s) {
  // Every receive and send is bounded by the connection's time limit, so a silent or slow client
  // cannot hold its thread for long.
  const DWORD prazo = static_cast<DWORD>(limites.prazo.count());
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&prazo), sizeof prazo);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&prazo), sizeof prazo);
  std::string entrada;
  char buffer[4096];
  for (;;) {
    std::size_t fim;
    while ((fim = entrada.find("\r\n\r\n")) == std::string::npos) {
      if (entrada.size() > limiteCabecalho) {
        responderErro(s, 431);
        return;
      }
      const int n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      entrada.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string cabeca = entrada.substr(0, fim);
    entrada.erase(0, fim + 4);

    std::string_view linhas(cabeca);
    const auto fimLinha = linhas.find("\r\n");
    const std::string_view primeira = linhas.substr(0, fimLinha);
    linhas = fimLinha == std::string_view::npos ? std::string_view() : linhas.substr(fimLinha + 2);
    const auto e1 = primeira.find(' '), e2 = primeira.rfind(' ');
    if (e1 == std::string_view::npos || e2 == e1 || !primeira.substr(e2 + 1).starts_with("HTTP/1.")) {
      responderErro(s, 400);
      return;
    }
    const std::string_view metodo = primeira.substr(0, e1), alvo = primeira.substr(e1 + 1, e2 - e1 - 1);
    std::optional<std::string> host, faixa, comprimento, transferencia;
    while (!linhas.empty()) {
      const auto f = linhas.find("\r\n");
      const std::string_view linha = linhas.substr(0, f);
      linhas = f == std::string_view::npos ? std::string_view() : linhas.substr(f + 2);
      const auto doisPontos = linha.find(':');
      if (doisPontos == std::string_view::npos) {
        responderErro(s, 400);
        return;
      }
      const std::string_view nome = linha.substr(0, doisPontos), valor = semEspacos(linha.substr(doisPontos + 1));
      // Repeated headers are joined, so two Host lines never pass as one.
      auto juntar = [&](std::optional<std::string>& v) { v = v ? *v + ", " + std::string(valor) : std::string(valor); };
      if (igualSemCaixa(nome, "host")) juntar(host);
      else if (igualSemCaixa(nome, "range")) juntar(faixa);
      else if (igualSemCaixa(nome, "content-length")) juntar(comprimento);
      else if (igualSemCaixa(nome, "transfer-encoding")) juntar(transferencia);
    }
    const auto caminho = caminhoDe(alvo);
    if (!caminho) {
      responderErro(s, 400);
      return;
    }
    const pedidoPagina p{
        .metodo = metodo,
        .caminho = *caminho,
        .host = host ? std::optional<std::string_view>(*host) : std::nullopt,
        .faixa = faixa ? std::optional<std::string_view>(*faixa) : std::nullopt,
        .comprimento = comprimento ? std::optional<std::string_view>(*comprimento) : std::nullopt,
        .transferencia = transferencia ? std::optional<std::string_view>(*transferencia) : std::nullopt,
    };
    const respostaPagina r = responderPedido(p, *arvore, this->host);

    std::string resposta = "HTTP/1.1 " + std::to_string(r.status) + " " + fraseStatus(r.status) + "\r\n";
    for (const auto& [nome, valor] : r.cabecalhos) resposta += nome + ": " + valor + "\r\n";
    if (r.tipo) resposta += std::string("Content-Type: ") + r.tipo + "\r\n";
    resposta += "Content-Length: " + std::to_string(r.corpo.size()) + "\r\n";
    resposta += "Connection: close\r\n\r\n";
    // A refusal (r.imediata) goes without reading anything more, as every answer: the connection ends.
    if (!enviarTudo(s, resposta)) return;
    if (metodo != "HEAD" && !r.imediata) enviarTudo(s, r.corpo);
    return;
  }
}

void servidorPagina::estado::aceitar() {
  for (;;) {
    {
      std::unique_lock trava(m);
      mudou.wait(trava, [&] { return ativas < static_cast<int>(limites.conexoes) || parando; });
      if (parando) return;
    }
    SOCKET c = accept(ouvinte, nullptr, nullptr);
    if (c == INVALID_SOCKET) {
      std::lock_guard trava(m);
      if (parando) return;
      continue;
    }
    std::lock_guard trava(m);
    if (parando) {
      closesocket(c);
      return;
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
