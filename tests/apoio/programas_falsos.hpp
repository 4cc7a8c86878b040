// The first bytes of programs, built field by field, for the tests of the format checks and of the
// releases that carry them: an ELF64 x86-64 Linux program and a PE32+ x86-64 Windows executable, each
// field open to change so that one row of a table can break exactly one of them. Pure byte work.
#pragma once

#include <cstdint>
#include <string>

namespace brasaforte::teste {

// An ELF header, then two program headers (LOAD of the whole file, then INTERP or another LOAD), then the
// loader's path.
struct elfFalso {
  std::uint8_t classe = 2;                // EI_CLASS: 2 64-bit, 1 32-bit
  std::uint8_t ordem = 1;                 // EI_DATA: 1 little-endian, 2 big-endian
  std::uint16_t tipo = 3;                 // e_type: 3 position-independent, 2 fixed address, 1 relocatable
  std::uint16_t maquina = 62;             // e_machine: 62 x86-64, 183 ARM64
  bool interpretador = true;              // a program names its dynamic loader; a library does not
  std::uint64_t inicioCabecalhos = 64;    // e_phoff: the program headers are always written at 64
  std::uint16_t quantosCabecalhos = 2;    // e_phnum
  std::string carregador = "/lib64/ld-linux-x86-64.so.2";  // PT_INTERP's path, NUL added
  std::uint64_t alemDoFim = 0;            // bytes the LOAD segment claims past the file's end
};
std::string programaElf(const elfFalso& o = {});

// A DOS header pointing at the PE header at 0x80, then the file header, the PE32+ optional header, a
// table of one section and that section's bytes (0x200 from 0x200).
struct peFalso {
  std::uint16_t maquina = 0x8664;         // 0x14c i386, 0xaa64 ARM64
  std::uint16_t caracteristicas = 0x0022; // executable image, large-address aware; | 0x2000: a DLL
  std::uint16_t magica = 0x20b;           // PE32+; 0x10b PE32 (32 bits)
  std::uint16_t subsistema = 2;           // 2 Windows GUI, 3 console
  std::uint32_t inicioPe = 0x80;          // e_lfanew: the PE header is always written at 0x80
  std::uint16_t secoes = 1;               // NumberOfSections
  std::uint32_t alemDoFim = 0;            // bytes the section claims past the file's end
};
std::string programaPe(const peFalso& o = {});

}  // namespace brasaforte::teste
