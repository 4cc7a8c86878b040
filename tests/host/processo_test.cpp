// Starting processes and searching PATH, with real scripts in temporary folders.
#include "processo.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "apoio/processos_linux.hpp"
#include "apoio/programas_falsos.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using teste::esperarRegistro;
using teste::pastaTemporaria;

// The script is the witness: it records what the started process sees, and the test compares that
// record, item by item, with what was asked for.
TEST(IniciarProcesso, StartsWithTheArgumentsInTheFolderAndTheEnvironmentAndNullStdio) {
  pastaTemporaria t;
  fs::create_directory(t / "trabalho");
  const auto registro = t / "registro";
  teste::variavelTemporaria marca("BRASAFORTE_MARCA_TESTE", "herdada");
  // Values end in NUL, so spaces, quotes and an empty argument survive the record. Descriptors 1
  // and 2 are read through $$, the script's own shell, because inside $(...) the output is a pipe.
  // Writing to a .tmp name and then renaming means the awaited file appears only when complete.
  teste::escreverScript(t / "prog",
                        "printf '%s\\0' \"$(pwd)\" \"$BRASAFORTE_MARCA_TESTE\" \"$(readlink /proc/self/fd/0)\" "
                        "\"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\" \"$@\" > '" +
                            registro.string() + ".tmp' && /bin/mv '" + registro.string() + ".tmp' '" + registro.string() +
                            "'");
  // Each value would change if a shell re-read the command line: double spaces would collapse,
  // quotes vanish, $(false) run. The last, empty one must still arrive as an argument.
  const std::vector<std::string> argumentos{"--jogar", "dois  espaços", "\"aspas\"", "$(false);x", ""};
  auto r = iniciarProcesso(t / "prog", argumentos, t / "trabalho");
  ASSERT_TRUE(r) << r.error();
  auto visto = esperarRegistro(registro);
  ASSERT_TRUE(visto);
  // Same order as the script's printf: folder, inherited variable, descriptors 0 to 2, then the
  // arguments.
  std::vector<std::string> esperado{(t / "trabalho").string(), "herdada", "/dev/null", "/dev/null", "/dev/null"};
  esperado.insert(esperado.end(), argumentos.begin(), argumentos.end());
  EXPECT_EQ(*visto, esperado);
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

TEST(IniciarProcesso, LeavesNoZombieAfterManyStarts) {
  pastaTemporaria t;
  teste::escreverScript(t / "prog", "exit 0");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(iniciarProcesso(t / "prog", {}, t.caminho()));
  // This last start leaves a record to wait for, so zombies are counted only after a child
  // launched later than the ten has run.
  teste::escreverScript(t / "ultimo", teste::scriptQueRegistra(t / "registro"));
  ASSERT_TRUE(iniciarProcesso(t / "ultimo", {}, t.caminho()));
  ASSERT_TRUE(esperarRegistro(t / "registro"));
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

TEST(IniciarProcesso, ReportsWhyItCouldNotStartInPortuguese) {
  pastaTemporaria t;
  teste::escreverScript(t / "prog", "exit 0");
  teste::escreverArquivo(t / "sem-permissao", "#!/bin/sh\n");
  struct {
    const char* caso;
    fs::path programa;
    fs::path pasta;
    // Empty means that any non-empty message will do; otherwise the text must match exactly.
    std::string erro;
  } casos[] = {
      {"ausente", t / "nao-existe", t.caminho(), "arquivo não encontrado: " + (t / "nao-existe").string()},
      {"sem permissão", t / "sem-permissao", t.caminho(), "permissão negada: " + (t / "sem-permissao").string()},
      {"uma pasta", t.caminho(), t.caminho(), ""},
      {"pasta ausente", t / "prog", t / "nada", "não foi possível entrar na pasta " + (t / "nada").string()},
      {"relativo", "prog", t.caminho(), "caminho do programa não é absoluto: prog"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // In the relative case "prog" does exist inside the given folder, so the refusal comes from
    // the form of the path and not from a missing file.
    auto r = iniciarProcesso(c.programa, {"--jogar"}, c.pasta);
    ASSERT_FALSE(r);
    if (!c.erro.empty())
      EXPECT_EQ(r.error(), c.erro);
    else
      EXPECT_FALSE(r.error().empty());
  }
  // Failed starts must not leave an unreaped child either.
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

// Files the kernel refuses to run (ENOEXEC) are a failed start: none of their bytes reach a shell, which
// would run these in the program's folder.
TEST(IniciarProcesso, AFileTheKernelCannotRunIsAFailureNeverAShellScript) {
  pastaTemporaria t;
  // The path to touch is absolute, so the trace shows up whatever folder a shell would run in.
  const std::string comandos = "touch '" + (t / "rodou").string() + "'\n";
  const struct {
    const char* caso;
    std::string bytes;
  } casos[] = {
      {"comandos sem #!", comandos},
      {"cabeçalho ELF e depois comandos", teste::programaElf().substr(0, 64) + "\n" + comandos},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The execute bits are set so that the start gets past the permission check and fails on the
    // file's format.
    teste::escreverArquivo(t / "prog", c.bytes, 0755);
    auto r = iniciarProcesso(t / "prog", {}, t.caminho());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "não é um programa executável: " + (t / "prog").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a shell, had one started, would be done
    EXPECT_FALSE(fs::exists(t / "rodou"));
  }
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

TEST(IniciarProcesso, RefusesAnArgumentWithANulByte) {
  pastaTemporaria t;
  teste::escreverScript(t / "prog", teste::scriptQueRegistra(t / "registro"));
  // The explicit length 3 keeps the NUL inside the string; a plain literal would stop at "a".
  // Program arguments are NUL-terminated, so "a\0b" could not be passed whole.
  auto r = iniciarProcesso(t / "prog", {std::string("a\0b", 3)}, t.caminho());
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(t / "registro"));
}

// Gives each test three fresh folders holding the same file name: not executable in a, executable
// in b and c.
class AcharNoPath : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"a", "b", "c"}) fs::create_directory(t / p);
    teste::escreverScript(t / "b" / "ferramenta", "exit 0");
    teste::escreverScript(t / "c" / "ferramenta", "exit 0");
    teste::escreverArquivo(t / "a" / "ferramenta", "não executável");  // not executable: skipped
    fs::create_directory(t / "a" / "pasta-ferramenta");
  }
  pastaTemporaria t;
};

// With a:b:c the answer is b, since the file in a cannot be executed; with c:b it is c, so PATH
// order decides. The entry "b/" must not yield a double slash.
TEST_F(AcharNoPath, FindsTheFirstExecutableInAbsoluteEntriesOnly) {
  const std::string a = (t / "a").string(), b = (t / "b").string(), c = (t / "c").string();
  struct {
    std::string path;
    std::string achado;  // "" = not found
  } casos[] = {
      {a + ":" + b + ":" + c, b + "/ferramenta"},
      {c + ":" + b, c + "/ferramenta"},
      {b + "/", b + "/ferramenta"},
      {a, ""},
      {"", ""},
      {":" + a + ":", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.path);
    teste::variavelTemporaria path("PATH", caso.path.c_str());
    auto r = acharNoPath("ferramenta");
    if (caso.achado.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "ferramenta não foi encontrado no PATH");
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->string(), caso.achado);
    }
  }
}

TEST_F(AcharNoPath, NeverUsesTheCurrentFolder) {
  // The executable sits in the current folder and in a relative folder below it.
  const auto antes = fs::current_path();
  fs::current_path(t / "b");
  fs::create_directory("sub");
  teste::escreverScript("sub/ferramenta", "exit 0");
  // By Unix convention an empty PATH entry, as in "" or ":", means the current folder, so these
  // are tried along with the explicit relative ones.
  for (const char* path : {".", "", ":", "::", "sub", "./sub", ".:sub:"}) {
    SCOPED_TRACE(path);
    teste::variavelTemporaria p("PATH", path);
    EXPECT_FALSE(acharNoPath("ferramenta"));
  }
  {
    teste::variavelTemporaria p("PATH", nullptr);
    EXPECT_FALSE(acharNoPath("ferramenta"));
  }
  // The current folder belongs to the whole process, so later tests would inherit it. The checks
  // above are EXPECT, which carry on after a failure and still reach this line.
  fs::current_path(antes);
}

TEST_F(AcharNoPath, RefusesANameWithAFolder) {
  // PATH is the parent of b, so joining it with "b/ferramenta" would give a real executable: the
  // lookup has to fail because of the slash in the name.
  teste::variavelTemporaria p("PATH", t.caminho().c_str());
  for (const char* nome : {"b/ferramenta", "", "/bin/sh"}) {
    SCOPED_TRACE(nome);
    EXPECT_FALSE(acharNoPath(nome));
  }
}

}  // namespace
}  // namespace brasaforte
