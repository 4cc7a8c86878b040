// The format checks of formato.hpp: the ELF header and its program headers, the DOS stub, PE header and
// optional header. Pure byte work; every offset read is checked against the bytes at hand.
#include "formato.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace brasaforte {

namespace {

// Little-endian unsigned number of `n` bytes at `pos`, when they are all present.
std::optional<std::uint64_t> numero(std::string_view b, std::uint64_t pos, unsigned n) {
  if (pos > b.size() || b.size() - pos < n) return std::nullopt;
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(b[pos + i])) << (8 * i);
  return v;
}

bool ehElf(std::string_view b) { return b.starts_with("\x7f" "ELF"); }

bool ehPe(std::string_view b) {
  if (!b.starts_with("MZ")) return false;
  const auto pe = numero(b, 0x3c, 4);
  return pe && numero(b, *pe, 4) == 0x00004550u;  // "PE\0\0"
}

constexpr std::string_view outroProcessador = " para outro processador (não x86-64)";

}  // namespace

resultado<void> programaLinux(std::string_view b) {
  if (ehPe(b)) return falha("o arquivo baixado é um programa do Windows, não do Linux");
  if (!ehElf(b)) {
    if (b.starts_with("#!")) return falha("o arquivo baixado é um script, não um programa do Linux");
    return falha("o arquivo baixado não é um programa do Linux");
  }
  constexpr unsigned char classe64 = 2, littleEndian = 1;
  constexpr std::uint64_t x8664 = 62, executavel = 2, posicaoLivre = 3, interpretador = 3;
  if (b.size() < 64) return falha("o arquivo baixado não é um programa do Linux");
  if (static_cast<unsigned char>(b[4]) != classe64 || static_cast<unsigned char>(b[5]) != littleEndian ||
      numero(b, 18, 2) != x8664)
    return falha("o arquivo baixado é um programa do Linux" + std::string(outroProcessador));
  const auto tipo = numero(b, 16, 2);
  if (tipo == executavel) return {};
  if (tipo != posicaoLivre) return falha("o arquivo baixado não é um programa executável");
  // Position-independent: a program names its interpreter (the dynamic loader); a library does not.
  const auto inicioCab = numero(b, 32, 8), tamanhoCab = numero(b, 54, 2), quantos = numero(b, 56, 2);
  if (!inicioCab || !tamanhoCab || !quantos || *tamanhoCab < 56)
    return falha("o arquivo baixado não é um programa executável");
  for (std::uint64_t i = 0; i < *quantos; ++i) {
    const auto tipoCab = numero(b, *inicioCab + i * *tamanhoCab, 4);
    if (!tipoCab) break;
    if (*tipoCab == interpretador) return {};
  }
  return falha("o arquivo baixado é uma biblioteca, não um programa executável");
}

resultado<void> programaWindows(std::string_view b) {
  if (ehElf(b)) return falha("o arquivo baixado é um programa do Linux, não do Windows");
  if (!ehPe(b)) return falha("o arquivo baixado não é um programa do Windows");
  const std::uint64_t pe = *numero(b, 0x3c, 4);
  constexpr std::uint64_t x8664 = 0x8664, pe32mais = 0x20b, imagemExecutavel = 0x0002, dll = 0x2000, janelas = 2;
  const auto maquina = numero(b, pe + 4, 2), caracteristicas = numero(b, pe + 22, 2);
  const auto opcional = pe + 24;
  const auto magica = numero(b, opcional, 2), subsistema = numero(b, opcional + 68, 2);
  if (!maquina || !caracteristicas || !magica || !subsistema) return falha("o arquivo baixado não é um programa do Windows");
  if (*maquina != x8664 || *magica != pe32mais)
    return falha("o arquivo baixado é um programa do Windows" + std::string(outroProcessador));
  if (!(*caracteristicas & imagemExecutavel) || (*caracteristicas & dll))
    return falha("o arquivo baixado não é um programa executável");
  if (subsistema != janelas) return falha("o arquivo baixado não é um programa de janelas do Windows");
  return {};
}

}  // namespace brasaforte
