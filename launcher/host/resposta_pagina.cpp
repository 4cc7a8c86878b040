// The page server's request-to-answer rules, free of libsoup so that they can be checked on their own.
#include "resposta_pagina.hpp"

#include <algorithm>

namespace brasaforte {

namespace {

// The Range header against a file of `tamanho` bytes. One range of the "bytes" unit is honoured
// (clamped to the file, as HTTP asks); a header that is malformed, of another unit or with several
// ranges is ignored and the whole file goes out.
// libsoup 3.2's own Range handling is not used: it sends a range that runs past the end unclamped,
// with an empty body.
struct faixa {
  enum { inteiro, parte, insatisfazivel } tipo = inteiro;
  std::size_t de = 0, ate = 0;  // inclusive, for `parte`
};

bool lerNumero(std::string_view texto, std::size_t& n) {
  if (texto.empty() || texto.size() > 18) return false;
  n = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

faixa faixaPedida(std::optional<std::string_view> cabecalho, std::size_t tamanho) {
  if (!cabecalho) return {};
  std::string_view r = *cabecalho;
  if (!r.starts_with("bytes=") || r.find(',') != std::string_view::npos) return {};
  r.remove_prefix(6);
  const auto traco = r.find('-');
  if (traco == std::string_view::npos) return {};
  const auto primeiro = r.substr(0, traco), ultimo = r.substr(traco + 1);
  std::size_t de = 0, ate = 0;
  if (primeiro.empty()) {  // "-n": the last n bytes
    if (!lerNumero(ultimo, ate)) return {};
    if (ate == 0 || tamanho == 0) return {faixa::insatisfazivel};
    return {faixa::parte, tamanho - std::min(ate, tamanho), tamanho - 1};
  }
  if (!lerNumero(primeiro, de)) return {};
  if (ultimo.empty())
    ate = tamanho ? tamanho - 1 : 0;
  else if (!lerNumero(ultimo, ate) || ate < de)
    return {};
  if (de >= tamanho) return {faixa::insatisfazivel};
  return {faixa::parte, de, std::min(ate, tamanho - 1)};
}

// The web view never sends a body. Content-Length "0" (or "00"…) announces none; anything else that
// reaches here, a Transfer-Encoding of any kind included, does.
bool anunciaCorpo(const pedidoPagina& p) {
  if (p.transferencia) return true;
  if (!p.comprimento) return false;
  return p.comprimento->empty() || p.comprimento->find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

const char* fraseStatus(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Unknown";
  }
}

namespace {

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a request target, without its query and fragment, percent-decoded; nullopt when an
// escape is malformed or decodes to NUL.
std::optional<std::string> caminhoDe(std::string_view alvo) {
  alvo = alvo.substr(0, alvo.find_first_of("?#"));
  std::string c;
  c.reserve(alvo.size());
  for (std::size_t i = 0; i < alvo.size(); ++i) {
    if (alvo[i] != '%') {
      c += alvo[i];
      continue;
    }
    if (i + 2 >= alvo.size() || valorHex(alvo[i + 1]) < 0 || valorHex(alvo[i + 2]) < 0) return std::nullopt;
    const char byte = static_cast<char>(valorHex(alvo[i + 1]) * 16 + valorHex(alvo[i + 2]));
    if (byte == '\0') return std::nullopt;
    c += byte;
    i += 2;
  }
  return c;
}

bool controle(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

// An HTTP token (RFC 9110 tchar), as a method or a header name must be.
bool ficha(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool mesmoNome(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return minuscula(x) == minuscula(y);
         });
}

std::string_view semEspacos(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::optional<std::string_view> vistaDe(const std::optional<std::string>& v) {
  return v ? std::optional<std::string_view>(*v) : std::nullopt;
}

}  // namespace

pedidoPagina pedidoLido::vista() const {
  return {metodo, caminho, vistaDe(host), vistaDe(faixa), vistaDe(comprimento), vistaDe(transferencia)};
}

std::optional<pedidoLido> lerPedido(std::string_view cabeca) {
  // Lines end in CRLF only: any other CR or LF, and any control character but a tab, is malformed.
  for (std::size_t i = 0; i < cabeca.size(); ++i) {
    if (cabeca[i] == '\r' && i + 1 < cabeca.size() && cabeca[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (controle(cabeca[i])) return std::nullopt;
  }
  auto proximaLinha = [&cabeca] {
    const auto f = cabeca.find("\r\n");
    const std::string_view linha = cabeca.substr(0, f);
    cabeca = f == std::string_view::npos ? std::string_view() : cabeca.substr(f + 2);
    return linha;
  };

  const std::string_view primeira = proximaLinha();
  const auto e1 = primeira.find(' '), e2 = primeira.rfind(' ');
  if (e1 == std::string_view::npos || e2 == e1) return std::nullopt;
  const std::string_view metodo = primeira.substr(0, e1), alvo = primeira.substr(e1 + 1, e2 - e1 - 1),
                         versao = primeira.substr(e2 + 1);
  if (!ficha(metodo) || alvo.empty() || alvo.find(' ') != std::string_view::npos) return std::nullopt;
  if (versao.size() != 8 || !versao.starts_with("HTTP/1.") || versao[7] < '0' || versao[7] > '9') return std::nullopt;
  auto caminho = caminhoDe(alvo);
  if (!caminho) return std::nullopt;

  pedidoLido p{std::string(metodo), std::move(*caminho), {}, {}, {}, {}};
  while (!cabeca.empty()) {
    const std::string_view linha = proximaLinha();
    const auto doisPontos = linha.find(':');
    if (doisPontos == std::string_view::npos) return std::nullopt;
    const std::string_view nome = linha.substr(0, doisPontos);  // a folded line starts with a space: no token
    if (!ficha(nome)) return std::nullopt;
    const std::string_view valor = semEspacos(linha.substr(doisPontos + 1));
    // Repeated headers are joined, so two Host lines never pass as one.
    const auto juntar = [valor](std::optional<std::string>& v) {
      v = v ? *v + ", " + std::string(valor) : std::string(valor);
    };
    if (mesmoNome(nome, "host")) juntar(p.host);
    else if (mesmoNome(nome, "range")) juntar(p.faixa);
    else if (mesmoNome(nome, "content-length")) juntar(p.comprimento);
    else if (mesmoNome(nome, "transfer-encoding")) juntar(p.transferencia);
  }
  return p;
}

respostaPagina responderPedido(const pedidoPagina& pedido, const arvoreUi& arvore, std::string_view hostAceito) {
  respostaPagina r;
  r.imediata = true;
  if (!pedido.host || *pedido.host != hostAceito) {
    r.status = 403;
    return r;
  }
  if (pedido.metodo != "GET" && pedido.metodo != "HEAD") {
    r.status = 405;
    r.cabecalhos.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  if (anunciaCorpo(pedido)) {
    r.status = 413;
    return r;
  }
  r.imediata = false;

  std::string_view nome = pedido.caminho;
  // Any folder's index.html, as a static server's index page: "./" then names that folder, and the
  // page itself is only ever loaded from the root, where its relative image names resolve.
  if (nome.ends_with("/index.html")) {
    r.status = 301;
    r.cabecalhos.emplace_back("Location", "./");
    return r;
  }
  r.status = 404;
  if (!nome.starts_with('/')) return r;
  nome.remove_prefix(1);
  if (nome.empty()) nome = "index.html";
  const auto it = arvore.find(nome);
  if (it == arvore.end()) return r;

  const std::string_view dados = it->second.dados;
  const std::string total = std::to_string(dados.size());
  r.cabecalhos.emplace_back("Accept-Ranges", "bytes");
  const faixa f = faixaPedida(pedido.faixa, dados.size());
  switch (f.tipo) {
    case faixa::inteiro:
      r.status = 200;
      r.tipo = it->second.tipo;
      r.corpo = dados;
      break;
    case faixa::parte:
      r.status = 206;
      r.tipo = it->second.tipo;
      r.corpo = dados.substr(f.de, f.ate - f.de + 1);
      r.cabecalhos.emplace_back("Content-Range",
                                "bytes " + std::to_string(f.de) + "-" + std::to_string(f.ate) + "/" + total);
      break;
    case faixa::insatisfazivel:
      r.status = 416;
      r.cabecalhos.emplace_back("Content-Range", "bytes */" + total);
      break;
  }
  return r;
}

std::string cabecalhoResposta(const respostaPagina& r) {
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + fraseStatus(r.status) + "\r\n";
  for (const auto& [nome, valor] : r.cabecalhos) h += nome + ": " + valor + "\r\n";
  if (r.tipo) h += std::string("Content-Type: ") + r.tipo + "\r\n";
  h += "Content-Length: " + std::to_string(r.corpo.size()) + "\r\n";
  return h + "Connection: close\r\n\r\n";
}

}  // namespace brasaforte
