// The program headers of programas_falsos.hpp, byte by byte.
#include "programas_falsos.hpp"

#include <cstddef>

namespace brasaforte::teste {

namespace {

// Writes `v` as `n` little-endian bytes at `pos`, growing `b` when it is shorter.
void poe(std::string& b, std::size_t pos, std::uint64_t v, unsigned n) {
  if (b.size() < pos + n) b.resize(pos + n, '\0');
  for (unsigned i = 0; i < n; ++i) b[pos + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string programaElf(const elfFalso& o) {
  constexpr std::size_t cabecalho = 64, cabecalhoPrograma = 56;
  std::string b(cabecalho + 2 * cabecalhoPrograma, '\0');
  b.replace(0, 4, "\x7f" "ELF");
  b[4] = static_cast<char>(o.classe);
  b[5] = static_cast<char>(o.ordem);
  b[6] = 1;  // EI_VERSION
  poe(b, 16, o.tipo, 2);
  poe(b, 18, o.maquina, 2);
  poe(b, 32, o.inicioCabecalhos, 8);
  poe(b, 54, cabecalhoPrograma, 2);
  poe(b, 56, 2, 2);
  poe(b, cabecalho, 1, 4);                                            // PT_LOAD
  poe(b, cabecalho + cabecalhoPrograma, o.interpretador ? 3 : 1, 4);  // PT_INTERP, or another PT_LOAD
  return b;
}

std::string programaPe(const peFalso& o) {
  constexpr std::size_t pe = 0x80, opcional = pe + 24, tamanhoOpcional = 240;
  std::string b(opcional + tamanhoOpcional, '\0');
  b.replace(0, 2, "MZ");
  poe(b, 0x3c, o.inicioPe, 4);
  b.replace(pe, 4, std::string("PE\0\0", 4));
  poe(b, pe + 4, o.maquina, 2);
  poe(b, pe + 22, o.caracteristicas, 2);
  poe(b, opcional, o.magica, 2);
  poe(b, opcional + 68, o.subsistema, 2);
  return b;
}

}  // namespace brasaforte::teste
