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
  const char* erro;            // nullptr: accepted
  std::uint64_t cortado = 0;   // the file ends after this many bytes (0: after all of them)
};

// The loader the rows below name: the one path taken as present, whatever the machine running the test.
const std::string carregadorPresente = "/lib64/ld-linux-x86-64.so.2";

template <std::size_t N, typename F>
void conferirTodos(const caso (&casos)[N], F f) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string bytes = c.bytes();
    // The check sees at most the first bytesFormato bytes of a file that may be longer.
    const std::uint64_t tamanho = c.cortado ? c.cortado : bytes.size();
    if (bytes.size() > tamanho) bytes.resize(tamanho);
    if (bytes.size() > bytesFormato) bytes.resize(bytesFormato);
    const auto r = f(inicioArquivo{bytes, tamanho});
    if (c.erro == nullptr) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.erro));
    }
  }
}

resultado<void> linux(const inicioArquivo& a) {
  return programaLinux(a, [](const std::string& c) { return c == carregadorPresente; });
}

TEST(Formato, LinuxTakesOnlyAnElf64X8664Program) {
  const caso casos[] = {
      {"programa independente de posição", [] { return programaElf(); }, nullptr},
      {"programa de endereço fixo", [] { return programaElf({.tipo = 2}); }, nullptr},
      {"programa estático de endereço fixo", [] { return programaElf({.tipo = 2, .interpretador = false}); }, nullptr},
      {"programa com bytes depois do fim", [] { return programaElf() + std::string(100000, 'x'); }, nullptr},
      {"biblioteca (sem interpretador)", [] { return programaElf({.interpretador = false}); }, "biblioteca"},
      {"objeto relocável", [] { return programaElf({.tipo = 1}); }, "não é um programa executável"},
      {"ELF de 32 bits", [] { return programaElf({.classe = 1}); }, "outro processador"},
      {"big-endian", [] { return programaElf({.ordem = 2}); }, "outro processador"},
      {"ARM64", [] { return programaElf({.maquina = 183}); }, "outro processador"},
      {"cabeçalho ELF cortado", [] { return programaElf().substr(0, 20); }, "não é um programa do Linux"},
      {"programa do Windows", [] { return programaPe(); }, "programa do Windows, não do Linux"},
      {"script", [] { return std::string("#!/bin/sh\nexit 0\n"); }, "script"},
      {"vazio", [] { return std::string(); }, "não é um programa do Linux"},
      {"texto", [] { return std::string("<html>404</html>"); }, "não é um programa do Linux"},
  };
  conferirTodos(casos, &linux);
}

// What the system could not map: each row would start, if at all, with an error of the kernel's.
TEST(Formato, LinuxRefusesAProgramTheSystemCannotMap) {
  const caso casos[] = {
      {"só o cabeçalho ELF e depois comandos", [] { return programaElf().substr(0, 64) + "touch rodou\n"; },
       "os cabeçalhos de programa estão além do fim do arquivo"},
      {"sem cabeçalhos de programa", [] { return programaElf({.quantosCabecalhos = 0}); },
       "não tem cabeçalhos de programa"},
      {"cabeçalhos de programa fora do arquivo", [] { return programaElf({.inicioCabecalhos = 1u << 30}); },
       "os cabeçalhos de programa estão além do fim do arquivo"},
      {"cortado nos cabeçalhos de programa", [] { return programaElf(); },
       "os cabeçalhos de programa estão além do fim do arquivo", 100},
      {"segmento além do fim do arquivo", [] { return programaElf({.alemDoFim = 1}); },
       "um segmento do programa vai além do fim do arquivo"},
      {"cortado depois do início lido", [] { return programaElf({.alemDoFim = 200000}) + std::string(200000, 'x'); },
       "um segmento do programa vai além do fim do arquivo", 150000},
      {"carregador que não existe aqui", [] { return programaElf({.carregador = "/lib64/ld-nao-existe.so.2"}); },
       "pede o carregador /lib64/ld-nao-existe.so.2, que não existe neste sistema"},
      {"carregador de endereço fixo que não existe", [] { return programaElf({.tipo = 2, .carregador = "/x"}); },
       "que não existe neste sistema"},
      {"carregador relativo", [] { return programaElf({.carregador = "ld.so"}); }, "o nome do carregador é inválido"},
      {"carregador vazio", [] { return programaElf({.carregador = ""}); }, "o nome do carregador é inválido"},
      {"cortado no nome do carregador", [] { return programaElf(); }, "vai além do fim do arquivo", 64 + 2 * 56 + 5},
  };
  conferirTodos(casos, &linux);
}

TEST(Formato, WindowsTakesOnlyAPe32PlusX8664GuiExecutable) {
  const caso casos[] = {
      {"programa de janelas x86-64", [] { return programaPe(); }, nullptr},
      {"programa com bytes depois das seções", [] { return programaPe() + std::string(100000, 'x'); }, nullptr},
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

// A truncated download, or a header that names more than the file holds: the system could not map it.
TEST(Formato, WindowsRefusesAnImageWhoseSectionsLiePastTheEnd) {
  const caso casos[] = {
      {"cortado na tabela de seções", [] { return programaPe(); }, "a tabela de seções vai além do fim do arquivo",
       0x190},
      {"tabela de seções maior que o arquivo", [] { return programaPe({.secoes = 0xffff}); },
       "a tabela de seções vai além do fim do arquivo"},
      {"cortado numa seção", [] { return programaPe(); }, "uma seção do programa vai além do fim do arquivo", 0x300},
      {"seção maior que o arquivo", [] { return programaPe({.alemDoFim = 1}); },
       "uma seção do programa vai além do fim do arquivo"},
      {"cortado depois do início lido", [] { return programaPe({.alemDoFim = 0x20000}) + std::string(0x20000, 'x'); },
       "uma seção do programa vai além do fim do arquivo", 0x10000 + 0x100},
  };
  conferirTodos(casos, &programaWindows);
}

}  // namespace
}  // namespace brasaforte
