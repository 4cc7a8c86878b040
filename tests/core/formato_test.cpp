// The program-format checks (formato.hpp) on headers built byte by byte: each row changes one field of a
// valid ELF or PE header, so a failure names the field the check got wrong. Shared by the Linux and the
// Windows suites: both platforms' checks run on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "formato.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;

void poe(std::string& b, std::size_t pos, std::uint64_t v, unsigned n) {
  if (b.size() < pos + n) b.resize(pos + n, '\0');
  for (unsigned i = 0; i < n; ++i) b[pos + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A position-independent x86-64 program: ELF header, then two program headers (LOAD, INTERP).
std::string elf() {
  std::string b(64 + 2 * 56, '\0');
  b.replace(0, 4, "\x7f" "ELF");
  b[4] = 2;  // 64-bit
  b[5] = 1;  // little-endian
  b[6] = 1;
  poe(b, 16, 3, 2);   // ET_DYN
  poe(b, 18, 62, 2);  // x86-64
  poe(b, 32, 64, 8);  // program headers right after
  poe(b, 54, 56, 2);
  poe(b, 56, 2, 2);
  poe(b, 64, 1, 4);       // PT_LOAD
  poe(b, 64 + 56, 3, 4);  // PT_INTERP
  return b;
}

// A PE32+ x86-64 GUI executable: DOS header pointing at the PE header at 0x80, then the optional header.
std::string pe() {
  std::string b(0x80 + 24 + 240, '\0');
  b.replace(0, 2, "MZ");
  poe(b, 0x3c, 0x80, 4);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  poe(b, 0x80 + 4, 0x8664, 2);
  poe(b, 0x80 + 22, 0x0022, 2);  // executable image, large-address aware
  poe(b, 0x80 + 24, 0x20b, 2);
  poe(b, 0x80 + 24 + 68, 2, 2);  // Windows GUI
  return b;
}

struct caso {
  const char* nome;
  std::function<std::string()> bytes;
  const char* erro;  // nullptr: accepted
};

template <std::size_t N>
void conferirTodos(const caso (&casos)[N], resultado<void> (*f)(std::string_view)) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = f(c.bytes());
    if (c.erro == nullptr) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.erro));
    }
  }
}

TEST(Formato, LinuxTakesOnlyAnElf64X8664Program) {
  const caso casos[] = {
      {"programa independente de posição", [] { return elf(); }, nullptr},
      {"programa de endereço fixo", [] { auto b = elf(); poe(b, 16, 2, 2); return b; }, nullptr},
      {"biblioteca (sem interpretador)", [] { auto b = elf(); poe(b, 64 + 56, 1, 4); return b; }, "biblioteca"},
      {"objeto relocável", [] { auto b = elf(); poe(b, 16, 1, 2); return b; }, "não é um programa executável"},
      {"ELF de 32 bits", [] { auto b = elf(); b[4] = 1; return b; }, "outro processador"},
      {"big-endian", [] { auto b = elf(); b[5] = 2; return b; }, "outro processador"},
      {"ARM64", [] { auto b = elf(); poe(b, 18, 183, 2); return b; }, "outro processador"},
      {"cabeçalhos de programa fora do arquivo", [] { auto b = elf(); poe(b, 32, 1u << 30, 8); return b; },
       "biblioteca"},
      {"cabeçalho ELF cortado", [] { return elf().substr(0, 20); }, "não é um programa do Linux"},
      {"programa do Windows", [] { return pe(); }, "programa do Windows, não do Linux"},
      {"script", [] { return std::string("#!/bin/sh\nexit 0\n"); }, "script"},
      {"vazio", [] { return std::string(); }, "não é um programa do Linux"},
      {"texto", [] { return std::string("<html>404</html>"); }, "não é um programa do Linux"},
  };
  conferirTodos(casos, &programaLinux);
}

TEST(Formato, WindowsTakesOnlyAPe32PlusX8664GuiExecutable) {
  const caso casos[] = {
      {"programa de janelas x86-64", [] { return pe(); }, nullptr},
      {"programa de console", [] { auto b = pe(); poe(b, 0x80 + 24 + 68, 3, 2); return b; }, "programa de janelas"},
      {"DLL", [] { auto b = pe(); poe(b, 0x80 + 22, 0x2022, 2); return b; }, "não é um programa executável"},
      {"objeto sem imagem executável", [] { auto b = pe(); poe(b, 0x80 + 22, 0x0020, 2); return b; },
       "não é um programa executável"},
      {"PE32 (32 bits)", [] { auto b = pe(); poe(b, 0x80 + 24, 0x10b, 2); return b; }, "outro processador"},
      {"x86 (i386)", [] { auto b = pe(); poe(b, 0x80 + 4, 0x14c, 2); return b; }, "outro processador"},
      {"ARM64", [] { auto b = pe(); poe(b, 0x80 + 4, 0xaa64, 2); return b; }, "outro processador"},
      {"cabeçalho PE fora do arquivo", [] { auto b = pe(); poe(b, 0x3c, 0x7fffffff, 4); return b; },
       "não é um programa do Windows"},
      {"cabeçalho opcional cortado", [] { return pe().substr(0, 0x80 + 30); }, "não é um programa do Windows"},
      {"só o cabeçalho do DOS", [] { return pe().substr(0, 0x40); }, "não é um programa do Windows"},
      {"programa do Linux", [] { return elf(); }, "programa do Linux, não do Windows"},
      {"vazio", [] { return std::string(); }, "não é um programa do Windows"},
  };
  conferirTodos(casos, &programaWindows);
}

}  // namespace
}  // namespace brasaforte
