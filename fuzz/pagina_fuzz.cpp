// The page server's request reader (lerPedido) and answer rules (responderPedido) on arbitrary
// requests: whatever the method, path, Host, Range and body headers, answers only ever carry bytes of
// the page files, a foreign or missing Host never gets one, a request that announces a body never gets
// one, every answer follows the rules of servidor_pagina.hpp, and its head (cabecalhoResposta) is well
// formed. A head that lerPedido accepts is read as a plain reference reads it: the same method, the
// same joined Host, Range, Content-Length and Transfer-Encoding, a path without NUL, query or fragment.
//
// Input, after a first byte of flags:
//   flags bit 7 clear: method, path, Host, Range, Content-Length and Transfer-Encoding separated by
//                      NUL bytes; bit 0: no Host header, bit 1: no Range header, bit 2: the Host is
//                      the server's own address, bit 3: a Content-Length header, bit 4: a
//                      Transfer-Encoding header;
//   flags bit 7 set:   raw request bytes, split here into request line and header lines (repeated
//                      headers joined with ", " as libsoup does), and read by lerPedido up to the
//                      blank line, as the Winsock backend reads them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exigir.hpp"
#include "resposta_pagina.hpp"

namespace {

using namespace brasaforte;
using fuzz::exigir;

constexpr std::string_view hostAceito = "127.0.0.1:41234";

// The page files as the executable embeds them (launcher/ui), with their types.
const arvoreUi& arvore() {
  static const auto* conteudo = [] {
    auto* bytes = new std::vector<std::pair<std::string, std::string>>;
    for (const char* nome : {"index.html", "fundo.jpg", "logo.png"}) {
      std::ifstream f(std::filesystem::path(PASTA_UI) / nome, std::ios::binary);
      bytes->emplace_back(nome, std::string(std::istreambuf_iterator<char>(f), {}));
      exigir(!bytes->back().second.empty(), "arquivo da página ausente");
    }
    return bytes;
  }();
  static const arvoreUi a = [] {
    arvoreUi t;
    const char* tipos[] = {"text/html; charset=utf-8", "image/jpeg", "image/png"};
    for (std::size_t i = 0; i < conteudo->size(); ++i)
      t.emplace((*conteudo)[i].first, arquivoUi{(*conteudo)[i].second, tipos[i]});
    return t;
  }();
  return a;
}

std::optional<std::string> cabecalho(const respostaPagina& r, std::string_view nome) {
  std::optional<std::string> v;
  for (const auto& [k, valor] : r.cabecalhos) {
    exigir(k != nome || !v, "cabeçalho repetido na resposta");
    if (k == nome) v = valor;
  }
  return v;
}

// The head as it goes on the wire: one status line, one line per header, one blank line at the end.
void conferirCabecalho(const respostaPagina& r) {
  const std::string h = cabecalhoResposta(r);
  exigir(h.starts_with("HTTP/1.1 " + std::to_string(r.status) + " "), "linha de status malformada");
  exigir(h.ends_with("\r\nConnection: close\r\n\r\n") && h.find("\r\n\r\n") == h.size() - 4,
         "cabeçalho sem fim único ou sem Connection: close");
  exigir(h.find("\r\nContent-Length: " + std::to_string(r.corpo.size()) + "\r\n") != std::string::npos,
         "Content-Length não é o do corpo");
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] == '\r') exigir(i + 1 < h.size() && h[i + 1] == '\n', "CR solto no cabeçalho");
    if (h[i] == '\n') exigir(i > 0 && h[i - 1] == '\r', "LF solto no cabeçalho");
  }
}

bool anunciaCorpo(const pedidoPagina& p) {
  if (p.transferencia) return true;
  if (!p.comprimento) return false;
  if (p.comprimento->empty()) return true;
  for (char c : *p.comprimento)
    if (c != '0') return true;
  return false;
}

void conferir(const pedidoPagina& p) {
  const arvoreUi& a = arvore();
  const respostaPagina r = responderPedido(p, a, hostAceito);
  const bool comCorpo = r.tipo != nullptr || !r.corpo.empty();
  conferirCabecalho(r);
  exigir(r.imediata == (r.status == 403 || r.status == 405 || r.status == 413),
         "recusa sem resposta imediata, ou resposta imediata sem recusa");

  if (!p.host || *p.host != hostAceito) {
    exigir(r.status == 403 && !comCorpo && r.cabecalhos.empty(), "Host alheio recebeu outra coisa que 403");
    return;
  }
  if (p.metodo != "GET" && p.metodo != "HEAD") {
    exigir(r.status == 405 && !comCorpo && cabecalho(r, "Allow") == "GET, HEAD", "método recusado sem 405");
    return;
  }
  if (anunciaCorpo(p)) {
    exigir(r.status == 413 && !comCorpo && r.cabecalhos.empty(), "pedido com corpo recebeu outra coisa que 413");
    return;
  }
  if (p.caminho.ends_with("/index.html")) {
    exigir(r.status == 301 && !comCorpo && cabecalho(r, "Location") == "./", ".../index.html sem 301 para ./");
    return;
  }
  const std::string_view nome = p.caminho == "/" ? "index.html" : p.caminho.substr(p.caminho.starts_with('/') ? 1 : 0);
  const auto it = p.caminho.starts_with('/') ? a.find(nome) : a.end();
  if (it == a.end()) {
    exigir(r.status == 404 && !comCorpo && r.cabecalhos.empty(), "caminho alheio sem 404");
    return;
  }

  // One of the page files: its bytes, or a part of them, and nothing else.
  const std::string_view arquivo = it->second.dados;
  const std::string total = std::to_string(arquivo.size());
  exigir(cabecalho(r, "Accept-Ranges") == "bytes", "sem Accept-Ranges");
  const auto faixa = cabecalho(r, "Content-Range");
  switch (r.status) {
    case 200:
      exigir(r.tipo == it->second.tipo && r.corpo.data() == arquivo.data() && r.corpo.size() == arquivo.size() &&
                 !faixa,
             "200 sem o arquivo inteiro");
      break;
    case 206: {
      exigir(p.faixa.has_value() && r.tipo == it->second.tipo && !r.corpo.empty(), "206 sem Range ou sem corpo");
      exigir(r.corpo.data() >= arquivo.data() && r.corpo.data() + r.corpo.size() <= arquivo.data() + arquivo.size(),
             "206 com bytes fora do arquivo");
      const auto de = static_cast<std::size_t>(r.corpo.data() - arquivo.data());
      exigir(faixa == "bytes " + std::to_string(de) + "-" + std::to_string(de + r.corpo.size() - 1) + "/" + total,
             "Content-Range não descreve o corpo");
      break;
    }
    case 416:
      exigir(p.faixa.has_value() && !comCorpo && faixa == "bytes */" + total, "416 malformado");
      break;
    default:
      exigir(false, "status inesperado para um arquivo da página");
  }
}

std::vector<std::string_view> partes(std::string_view s, char separador) {
  std::vector<std::string_view> v;
  while (true) {
    const auto i = s.find(separador);
    v.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return v;
    s.remove_prefix(i + 1);
  }
}

bool mesmoNome(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto baixo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (baixo(a[i]) != baixo(b[i])) return false;
  }
  return true;
}

std::string_view semEspacos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A raw request head read the simple way: "METHOD TARGET VERSION", then "Name: value" lines.
struct leituraSimples {
  std::string_view metodo, alvo;
  std::optional<std::string> host, faixa, comprimento, transferencia;
};

leituraSimples lerSimples(std::string_view cabeca) {
  const auto linhas = partes(cabeca, '\n');
  const auto inicio = partes(semEspacos(linhas.front()), ' ');
  leituraSimples l;
  l.metodo = inicio.front();
  l.alvo = inicio.size() > 1 ? inicio[1] : "";
  l.alvo = l.alvo.substr(0, l.alvo.find('?'));
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    const auto doisPontos = linhas[i].find(':');
    if (doisPontos == std::string_view::npos) continue;
    const std::string_view nome = linhas[i].substr(0, doisPontos), valor = semEspacos(linhas[i].substr(doisPontos + 1));
    using par = std::pair<std::string_view, std::optional<std::string>*>;
    for (const auto& [alvoNome, destino] : {par{"Host", &l.host}, par{"Range", &l.faixa},
                                            par{"Content-Length", &l.comprimento},
                                            par{"Transfer-Encoding", &l.transferencia}}) {
      if (!mesmoNome(nome, alvoNome)) continue;
      *destino = *destino ? **destino + ", " + std::string(valor) : std::string(valor);
    }
  }
  return l;
}

std::optional<std::string_view> vista(const std::optional<std::string>& v) {
  return v ? std::optional<std::string_view>(*v) : std::nullopt;
}

void conferirBruto(std::string_view bytes) {
  const std::string_view cabeca = bytes.substr(0, bytes.find("\r\n\r\n"));
  const leituraSimples l = lerSimples(cabeca);
  conferir({l.metodo, l.alvo, vista(l.host), vista(l.faixa), vista(l.comprimento), vista(l.transferencia)});

  // What the Winsock backend does with the same head.
  const auto lido = lerPedido(cabeca);
  if (!lido) return;
  exigir(lido->metodo == l.metodo, "método lido diferente da referência");
  exigir(lido->host == l.host && lido->faixa == l.faixa && lido->comprimento == l.comprimento &&
             lido->transferencia == l.transferencia,
         "cabeçalho lido diferente da referência");
  exigir(lido->caminho.find('\0') == std::string::npos, "NUL no caminho lido");
  exigir(l.alvo.find_first_of("%#") != std::string_view::npos || lido->caminho == l.alvo,
         "caminho sem escapes lido diferente do alvo");
  conferir(lido->vista());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  const unsigned flags = dados[0];
  const std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  if (flags & 0x80) {
    conferirBruto(resto);
    return 0;
  }
  auto v = partes(resto, '\0');
  v.resize(6);
  pedidoPagina p{v[0], v[1], v[2], v[3], std::nullopt, std::nullopt};
  if (flags & 4) p.host = hostAceito;
  if (flags & 1) p.host.reset();
  if (flags & 2) p.faixa.reset();
  if (flags & 8) p.comprimento = v[4];
  if (flags & 16) p.transferencia = v[5];
  conferir(p);
  return 0;
}
