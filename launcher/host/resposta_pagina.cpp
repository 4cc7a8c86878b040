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

}  // namespace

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
  if (nome == "/index.html") {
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
