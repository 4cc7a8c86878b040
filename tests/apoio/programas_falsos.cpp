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
  constexpr std::size_t cabecalho = 64, cabecalhoPrograma = 56, nome = cabecalho + 2 * cabecalhoPrograma;
  std::string b(nome, '\0');
  b += o.carregador;
  b += '\0';
  b.replace(0, 4, "\x7f" "ELF");
  b[4] = static_cast<char>(o.classe);
  b[5] = static_cast<char>(o.ordem);
  b[6] = 1;  // EI_VERSION
  poe(b, 16, o.tipo, 2);
  poe(b, 18, o.maquina, 2);
  poe(b, 32, o.inicioCabecalhos, 8);
  poe(b, 54, cabecalhoPrograma, 2);
  poe(b, 56, o.quantosCabecalhos, 2);
  const std::size_t carga = cabecalho, interp = cabecalho + cabecalhoPrograma;
  poe(b, carga, 1, 4);                               // PT_LOAD: the whole file from offset 0
  poe(b, carga + 32, b.size() + o.alemDoFim, 8);     // p_filesz
  poe(b, carga + 40, b.size() + o.alemDoFim, 8);     // p_memsz
  poe(b, interp, o.interpretador ? 3 : 1, 4);        // PT_INTERP, or another PT_LOAD (of the loader's bytes)
  poe(b, interp + 8, nome, 8);                       // p_offset
  poe(b, interp + 32, o.carregador.size() + 1, 8);   // p_filesz
  poe(b, interp + 40, o.carregador.size() + 1, 8);   // p_memsz
  return b;
}

std::string programaPe(const peFalso& o) {
  constexpr std::size_t pe = 0x80, opcional = pe + 24, tamanhoOpcional = 240, tabela = opcional + tamanhoOpcional;
  constexpr std::size_t inicioSecao = 0x200, tamanhoSecao = 0x200;
  std::string b(inicioSecao + tamanhoSecao, '\0');
  b.replace(0, 2, "MZ");
  poe(b, 0x3c, o.inicioPe, 4);
  b.replace(pe, 4, std::string("PE\0\0", 4));
  poe(b, pe + 4, o.maquina, 2);
  poe(b, pe + 6, o.secoes, 2);
  poe(b, pe + 20, tamanhoOpcional, 2);
  poe(b, pe + 22, o.caracteristicas, 2);
  poe(b, opcional, o.magica, 2);
  poe(b, opcional + 68, o.subsistema, 2);
  for (std::size_t i = 0; i < o.secoes && tabela + 40 * (i + 1) <= inicioSecao; ++i) {
    const std::size_t s = tabela + 40 * i;
    b.replace(s, 5, ".text");
    poe(b, s + 8, tamanhoSecao, 4);                  // VirtualSize
    poe(b, s + 12, 0x1000, 4);                       // VirtualAddress
    poe(b, s + 16, tamanhoSecao + o.alemDoFim, 4);   // SizeOfRawData
    poe(b, s + 20, inicioSecao, 4);                  // PointerToRawData
  }
  return b;
}

}  // namespace brasaforte::teste
