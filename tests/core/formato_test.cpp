// The program-format checks (formato.hpp) on headers built byte by byte (apoio/programas_falsos.hpp): each
// row changes one field of a valid ELF or PE header, so a failure names the field the check got wrong.
// Shared by the Linux and the Windows suites: both platforms' checks run on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "apoio/programas_falsos.hpp"
#include "formato.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;

using teste::programaElf;
using teste::programaPe;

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
      {"programa independente de posição", [] { return programaElf(); }, nullptr},
      {"programa de endereço fixo", [] { return programaElf({.tipo = 2}); }, nullptr},
      {"biblioteca (sem interpretador)", [] { return programaElf({.interpretador = false}); }, "biblioteca"},
      {"objeto relocável", [] { return programaElf({.tipo = 1}); }, "não é um programa executável"},
      {"ELF de 32 bits", [] { return programaElf({.classe = 1}); }, "outro processador"},
      {"big-endian", [] { return programaElf({.ordem = 2}); }, "outro processador"},
      {"ARM64", [] { return programaElf({.maquina = 183}); }, "outro processador"},
      {"cabeçalhos de programa fora do arquivo", [] { return programaElf({.inicioCabecalhos = 1u << 30}); },
       "biblioteca"},
      {"cabeçalho ELF cortado", [] { return programaElf().substr(0, 20); }, "não é um programa do Linux"},
      {"programa do Windows", [] { return programaPe(); }, "programa do Windows, não do Linux"},
      {"script", [] { return std::string("#!/bin/sh\nexit 0\n"); }, "script"},
      {"vazio", [] { return std::string(); }, "não é um programa do Linux"},
      {"texto", [] { return std::string("<html>404</html>"); }, "não é um programa do Linux"},
  };
  conferirTodos(casos, &programaLinux);
}

TEST(Formato, WindowsTakesOnlyAPe32PlusX8664GuiExecutable) {
  const caso casos[] = {
      {"programa de janelas x86-64", [] { return programaPe(); }, nullptr},
      {"programa de console", [] { return programaPe({.subsistema = 3}); }, "programa de janelas"},
      {"DLL", [] { return programaPe({.caracteristicas = 0x2022}); }, "não é um programa executável"},
      {"objeto sem imagem executável", [] { return programaPe({.caracteristicas = 0x0020}); },
       "não é um programa executável"},
      {"PE32 (32 bits)", [] { return programaPe({.magica = 0x10b}); }, "outro processador"},
      {"x86 (i386)", [] { return programaPe({.maquina = 0x14c}); }, "outro processador"},
      {"ARM64", [] { return programaPe({.maquina = 0xaa64}); }, "outro processador"},
      {"cabeçalho PE fora do arquivo", [] { return programaPe({.inicioPe = 0x7fffffff}); },
       "não é um programa do Windows"},
      {"cabeçalho opcional cortado", [] { return programaPe().substr(0, 0x80 + 30); },
       "não é um programa do Windows"},
      {"só o cabeçalho do DOS", [] { return programaPe().substr(0, 0x40); }, "não é um programa do Windows"},
      {"programa do Linux", [] { return programaElf(); }, "programa do Linux, não do Windows"},
      {"vazio", [] { return std::string(); }, "não é um programa do Windows"},
  };
  conferirTodos(casos, &programaWindows);
}

}  // namespace
}  // namespace brasaforte
