// The ready-made answers of the stand-in site; gzip bodies are compressed here, once, with zlib.
#include <zlib.h>

#include <algorithm>

#include "standin.hpp"

namespace brasaforte::standin {
namespace {

// Compresses `tamanho` bytes given piece by piece by `pedaco(inicio, n)` into one gzip member.
template <class F>
std::string gzip(std::int64_t tamanho, F pedaco) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
  // ones.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string saida;
  std::string entrada;
  char buf[65536];
  std::int64_t feito = 0;
  int ret = Z_OK;
  // Runs once even for `tamanho` 0, so an empty input still gives a complete gzip member.
  do {
    auto n = static_cast<std::size_t>(std::min<std::int64_t>(tamanho - feito, 1 << 20));
    entrada = pedaco(feito, n);
    // Advances by the `n` asked for, not by what came back, so `pedaco` must return exactly `n`
    // bytes.
    feito += static_cast<std::int64_t>(n);
    z.next_in = reinterpret_cast<Bytef*>(entrada.data());
    z.avail_in = static_cast<uInt>(entrada.size());
    int modo = feito >= tamanho ? Z_FINISH : Z_NO_FLUSH;
    // A full `buf` may mean that more output is waiting, so deflate is called again until it
    // leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      ret = deflate(&z, modo);
      saida.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  } while (feito < tamanho);
  deflateEnd(&z);
  return ret == Z_STREAM_END ? saida : std::string{};
}

// Each byte depends on its absolute position, so pieces made separately join without a seam.
std::string gerados(std::int64_t inicio, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = byteGerado(inicio + static_cast<std::int64_t>(i));
  return s;
}

}  // namespace

resposta fixa(int status, std::string corpo, std::string tipoConteudo) {
  resposta r;
  r.status = status;
  r.corpo = std::move(corpo);
  r.tipoConteudo = std::move(tipoConteudo);
  return r;
}

resposta redirecao(int saltos, std::string destino, int status) {
  resposta r;
  r.tipo = resposta::modo::redirecao;
  r.saltos = saltos;
  r.destino = std::move(destino);
  r.status = status;
  return r;
}

resposta comGzip(std::string corpo, std::string tipoConteudo) {
  resposta r;
  r.tipo = resposta::modo::gzip;
  r.tipoConteudo = std::move(tipoConteudo);
  r.tamanho = static_cast<std::int64_t>(corpo.size());
  r.corpo = gzip(r.tamanho, [&](std::int64_t i, std::size_t n) { return corpo.substr(static_cast<std::size_t>(i), n); });
  return r;
}

// `tamanho` is the decoded total, prefix included; only the compressed form is kept in memory.
resposta bombaGzip(std::int64_t tamanhoDecodificado, std::string prefixo) {
  resposta r;
  r.tipo = resposta::modo::bomba;
  auto antes = static_cast<std::int64_t>(prefixo.size());
  r.tamanho = antes + tamanhoDecodificado;
  r.corpo = gzip(r.tamanho, [&](std::int64_t i, std::size_t n) {
    std::string s;
    // The guard matters because substr throws when the start lies past the end of the string.
    if (i < antes) s = prefixo.substr(static_cast<std::size_t>(i), n);
    // Generated positions count from the end of the prefix. With a 10-byte prefix, the first piece
    // continues with gerados(0, n - 10), and the piece at 1048576 starts at generated position
    // 1048566.
    if (s.size() < n) s += gerados(i + static_cast<std::int64_t>(s.size()) - antes, n - s.size());
    return s;
  });
  return r;
}

// A positive `tamanho` is what makes responder stream generated bytes in place of its short
// redirect text.
resposta redirecaoComCorpo(std::string destino, std::int64_t tamanho) {
  auto r = redirecao(1, std::move(destino));
  r.tamanho = tamanho;
  return r;
}

resposta gerada(std::int64_t tamanho, std::string tipoConteudo) {
  resposta r;
  r.tipo = resposta::modo::gerada;
  r.tamanho = tamanho;
  r.tipoConteudo = std::move(tipoConteudo);
  return r;
}

// `declarado` becomes the announced length, while `enviado` is where responder stops writing.
resposta truncada(std::int64_t declarado, std::int64_t enviado) {
  resposta r;
  r.tipo = resposta::modo::truncada;
  r.tamanho = declarado;
  r.enviar = enviado;
  return r;
}

resposta cortada(std::int64_t declarado, std::int64_t enviado) {
  resposta r = truncada(declarado, enviado);
  r.tipo = resposta::modo::reset;
  return r;
}

resposta lenta(std::string corpo, std::size_t porVez, std::chrono::milliseconds intervalo) {
  resposta r;
  r.tipo = resposta::modo::lenta;
  r.corpo = std::move(corpo);
  // At least one byte per turn, since a piece of 0 would never advance the body.
  r.porVez = std::max<std::size_t>(porVez, 1);
  r.intervalo = intervalo;
  return r;
}

resposta pendente() {
  resposta r;
  r.tipo = resposta::modo::pendente;
  return r;
}

}  // namespace brasaforte::standin
