// Whether a file is a program that can run on a given platform, judged from its first bytes: the check
// that keeps a release built for another system or processor from replacing the launcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// How many bytes from the start of a file the checks below need (the headers they read lie within).
inline constexpr std::size_t bytesFormato = 64 * 1024;

// What the checks below are given: the first bytes of the file (at most bytesFormato) and its whole size,
// so that a header naming bytes past the file's end, as a truncated download does, is seen.
struct inicioArquivo {
  std::string_view bytes;
  std::uint64_t tamanho = 0;
};

// Whether the program loader an ELF program names (an absolute path) can be used on this machine.
using carregadorExiste = std::function<bool(const std::string& caminho)>;

// An ELF 64-bit little-endian x86-64 executable (a fixed-address one, or a position-independent one with
// a program interpreter; a shared library is not a program) that the system can map: its program headers
// and loadable segments lie inside the file, and the program loader it names passes `existe`. The error is
// the Portuguese reason.
resultado<void> programaLinux(const inicioArquivo& arquivo, const carregadorExiste& existe);

// A PE32+ x86-64 executable image (not a DLL) for the Windows GUI subsystem whose section table and
// sections lie inside the file.
resultado<void> programaWindows(const inicioArquivo& arquivo);

// The check for the platform this launcher was built for (Linux: the loader must be a file here).
resultado<void> programaDaqui(const inicioArquivo& arquivo);

}  // namespace brasaforte
