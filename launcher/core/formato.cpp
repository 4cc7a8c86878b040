// The format checks of formato.hpp: the ELF header, its program headers and the loader it names; the DOS
// stub, PE header, optional header and section table. Pure byte work; every offset read is checked
// against the bytes at hand and the file's size.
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

// Whether `n` bytes from `pos` lie inside a file of `tamanho` bytes, without overflow.
bool dentro(std::uint64_t pos, std::uint64_t n, std::uint64_t tamanho) { return pos <= tamanho && n <= tamanho - pos; }

constexpr std::string_view incompleto = "o arquivo baixado está incompleto: ";

// The loader path a PT_INTERP segment holds, when it is a plain absolute path: its bytes up to the first
// NUL, printable ASCII.
std::optional<std::string> caminhoCarregador(std::string_view b, std::uint64_t pos, std::uint64_t n) {
  constexpr std::uint64_t maximo = 4096;
  if (n < 2 || n > maximo || !dentro(pos, n, b.size())) return std::nullopt;
  std::string_view texto = b.substr(pos, n);
  texto = texto.substr(0, texto.find('\0'));
  if (texto.empty() || texto.front() != '/') return std::nullopt;
  for (char c : texto)
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  return std::string(texto);
}

}  // namespace

resultado<void> programaLinux(const inicioArquivo& arquivo, const carregadorExiste& existe) {
  const std::string_view b = arquivo.bytes;
  if (ehPe(b)) return falha("o arquivo baixado é um programa do Windows, não do Linux");
  if (!ehElf(b)) {
    if (b.starts_with("#!")) return falha("o arquivo baixado é um script, não um programa do Linux");
    return falha("o arquivo baixado não é um programa do Linux");
  }
  constexpr unsigned char classe64 = 2, littleEndian = 1;
  constexpr std::uint64_t x8664 = 62, executavel = 2, posicaoLivre = 3, carregavel = 1, interpretador = 3;
  constexpr std::uint64_t tamanhoCabecalho = 56;  // an ELF64 program header; the kernel takes no other size
  if (b.size() < 64) return falha("o arquivo baixado não é um programa do Linux");
  if (static_cast<unsigned char>(b[4]) != classe64 || static_cast<unsigned char>(b[5]) != littleEndian ||
      numero(b, 18, 2) != x8664)
    return falha("o arquivo baixado é um programa do Linux" + std::string(outroProcessador));
  const auto tipo = numero(b, 16, 2);
  if (tipo != executavel && tipo != posicaoLivre) return falha("o arquivo baixado não é um programa executável");

  // The program headers tell the system what to map: they must all be in the file, and within the bytes
  // read here (a real program has them right after the ELF header).
  const std::uint64_t inicioCab = *numero(b, 32, 8), tamanhoCab = *numero(b, 54, 2), quantos = *numero(b, 56, 2);
  if (quantos == 0 || tamanhoCab != tamanhoCabecalho)
    return falha("o arquivo baixado não é um programa executável: não tem cabeçalhos de programa");
  if (!dentro(inicioCab, quantos * tamanhoCab, arquivo.tamanho))
    return falha(std::string(incompleto) + "os cabeçalhos de programa estão além do fim do arquivo");
  if (!dentro(inicioCab, quantos * tamanhoCab, b.size()))
    return falha("o arquivo baixado não é um programa executável: os cabeçalhos de programa estão fora do início do arquivo");

  bool carrega = false;
  std::optional<std::string> carregador;
  for (std::uint64_t i = 0; i < quantos; ++i) {
    const std::uint64_t cab = inicioCab + i * tamanhoCab;
    const auto tipoCab = *numero(b, cab, 4), pos = *numero(b, cab + 8, 8), bytes = *numero(b, cab + 32, 8);
    if (tipoCab == carregavel) {
      if (!dentro(pos, bytes, arquivo.tamanho))
        return falha(std::string(incompleto) + "um segmento do programa vai além do fim do arquivo");
      carrega = true;
    } else if (tipoCab == interpretador) {
      if (carregador) return falha("o arquivo baixado não é um programa executável: nomeia dois carregadores");
      if (!dentro(pos, bytes, arquivo.tamanho))
        return falha(std::string(incompleto) + "o nome do carregador vai além do fim do arquivo");
      carregador = caminhoCarregador(b, pos, bytes);
      if (!carregador) return falha("o arquivo baixado não é um programa executável: o nome do carregador é inválido");
    }
  }
  if (!carrega) return falha("o arquivo baixado não é um programa executável: não tem nada a carregar");
  // Position-independent: a program names its interpreter (the dynamic loader); a library does not.
  if (tipo == posicaoLivre && !carregador) return falha("o arquivo baixado é uma biblioteca, não um programa executável");
  if (carregador && !(existe && existe(*carregador)))
    return falha("o arquivo baixado pede o carregador " + *carregador + ", que não existe neste sistema");
  return {};
}

resultado<void> programaWindows(const inicioArquivo& arquivo) {
  const std::string_view b = arquivo.bytes;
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

  // The section table follows the optional header; each section's bytes are mapped from the file.
  constexpr std::uint64_t tamanhoSecao = 40;
  const std::uint64_t secoes = *numero(b, pe + 6, 2), tamanhoOpcional = *numero(b, pe + 20, 2);
  const std::uint64_t tabela = opcional + tamanhoOpcional;
  if (!dentro(tabela, secoes * tamanhoSecao, arquivo.tamanho))
    return falha(std::string(incompleto) + "a tabela de seções vai além do fim do arquivo");
  if (!dentro(tabela, secoes * tamanhoSecao, b.size()))
    return falha("o arquivo baixado não é um programa do Windows: a tabela de seções está fora do início do arquivo");
  for (std::uint64_t i = 0; i < secoes; ++i) {
    const std::uint64_t s = tabela + i * tamanhoSecao;
    const auto bytes = *numero(b, s + 16, 4), pos = *numero(b, s + 20, 4);  // SizeOfRawData, PointerToRawData
    if (bytes != 0 && !dentro(pos, bytes, arquivo.tamanho))
      return falha(std::string(incompleto) + "uma seção do programa vai além do fim do arquivo");
  }
  return {};
}

}  // namespace brasaforte
