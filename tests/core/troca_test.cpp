// Tests of the executable swap (substituirExe) on real files in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"

namespace brasaforte {
namespace {

using teste::escreverArquivo;
using teste::lerArquivo;

const std::string scriptVelho = "#!/bin/sh\necho velho\n";
const std::string scriptNovo = "#!/bin/sh\necho novo\n";

// What a program prints when run.
std::string saidaDe(const std::filesystem::path& exe) {
  std::FILE* p = ::popen(("'" + exe.string() + "'").c_str(), "r");
  if (p == nullptr) return "<não executou>";
  std::string saida;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) saida += buf;
  ::pclose(p);
  return saida;
}

// The swap as the update job runs it: on the `.new` it holds open and locked.
resultado<void> trocar(const std::filesystem::path& exe, const std::filesystem::path& novo) {
  auto n = abrirTravado(novo);
  if (!n) return falha(n.error());
  return substituirExe(exe, std::move(*n));
}

class Troca : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = pasta / "brasaforte";
    novo = pasta / "brasaforte.new";
    velho = pasta / "brasaforte.old";
    escreverArquivo(exe, scriptVelho, 0755);
    escreverArquivo(novo, scriptNovo, 0755);
  }
  teste::pastaTemporaria pasta;
  std::filesystem::path exe, novo, velho;
};

TEST_F(Troca, PutsTheNewExecutableInPlaceAndKeepsThePreviousAsOld) {
  ASSERT_TRUE(trocar(exe, novo));
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_TRUE(teste::executavel(exe));
  EXPECT_EQ(saidaDe(exe), "novo\n");
  EXPECT_EQ(saidaDe(velho), "velho\n");
}

// The way back is taken by the launcher that made the swap, whose running image is the previous
// executable; here that launcher is this test process. Whatever became of `.old` (deleted, replaced, or
// anything but that very image), the image is what goes back under the executable's name.
TEST_F(Troca, UndoingPutsTheRunningImageBackWhateverBecameOfOld) {
  const std::string imagem = lerArquivo("/proc/self/exe");
  ASSERT_FALSE(imagem.empty());
  const struct {
    const char* nome;
    std::function<void(const std::filesystem::path&)> mexer;
  } casos[] = {
      {"um arquivo que não é a imagem", [](const std::filesystem::path&) {}},
      {"apagado", [](const std::filesystem::path& v) { std::filesystem::remove(v); }},
      {"trocado por outro arquivo",
       [](const std::filesystem::path& v) {
         std::filesystem::remove(v);
         escreverArquivo(v, "outro");
       }},
      {"uma pasta vazia",
       [](const std::filesystem::path& v) {
         std::filesystem::remove(v);
         std::filesystem::create_directory(v);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    escreverArquivo(exe, scriptVelho, 0755);
    escreverArquivo(novo, scriptNovo, 0755);
    ASSERT_TRUE(trocar(exe, novo));
    c.mexer(velho);
    ASSERT_TRUE(desfazerTroca(exe));
    EXPECT_TRUE(lerArquivo(exe) == imagem);
    EXPECT_TRUE(teste::executavel(exe));
    EXPECT_FALSE(std::filesystem::exists(velho));
  }
}

TEST_F(Troca, ReplacesAStaleOldFile) {
  escreverArquivo(velho, "resto de uma troca anterior", 0600);
  ASSERT_TRUE(trocar(exe, novo));
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
}

TEST_F(Troca, MissingNewFileFailsAndLeavesTheExecutable) {
  std::filesystem::remove(novo);
  auto r = trocar(exe, novo);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("arquivo não encontrado"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find('\n'), std::string::npos);
  EXPECT_EQ(lerArquivo(exe), scriptVelho);
  EXPECT_FALSE(std::filesystem::exists(novo));
}

TEST_F(Troca, ExecutableThatCannotBeSetAsideFailsAndDeletesTheNewFile) {
  // A folder at the executable's path can be neither linked nor copied.
  std::filesystem::remove(exe);
  std::filesystem::create_directory(exe);
  escreverArquivo(exe / "dentro", "x");
  auto r = trocar(exe, novo);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::filesystem::is_directory(exe));
  EXPECT_EQ(lerArquivo(exe / "dentro"), "x");
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_FALSE(std::filesystem::exists(velho));
}

TEST_F(Troca, NewFileStillBeingWrittenIsLeftAlone) {
  auto download = abrirTravado(novo);  // a download job holding `.new`
  ASSERT_TRUE(download) << download.error();
  auto r = trocar(exe, novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), mensagemOcupado);
  EXPECT_EQ(lerArquivo(exe), scriptVelho);
  EXPECT_EQ(lerArquivo(novo), scriptNovo);
}

TEST_F(Troca, InstallsOnlyTheFileItHoldsNotWhatNowBearsItsName) {
  // Someone who can write the folder swaps `.new` for a file or a link of theirs after the download.
  struct {
    const char* nome;
    std::function<void()> plantar;
  } casos[] = {
      {"outro arquivo", [&] {
         escreverArquivo(pasta / "deles", "#!/bin/sh\necho deles\n", 0755);
         std::filesystem::rename(pasta / "deles", novo);
       }},
      {"link simbólico", [&] {
         escreverArquivo(pasta / "notas.txt", "do jogador", 0644);
         std::filesystem::remove(novo);
         std::filesystem::create_symlink(pasta / "notas.txt", novo);
       }},
      {"segundo nome", [&] { std::filesystem::create_hard_link(novo, pasta / "notas.txt"); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    escreverArquivo(novo, scriptNovo, 0755);
    std::filesystem::remove(pasta / "notas.txt");
    auto baixado = abrirTravado(novo);
    ASSERT_TRUE(baixado) << baixado.error();
    c.plantar();
    auto r = substituirExe(exe, std::move(*baixado));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "erro ao instalar " + novo.string() + ": o arquivo baixado foi trocado por outro");
    EXPECT_EQ(lerArquivo(exe), scriptVelho);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(exe)));
    if (std::filesystem::exists(pasta / "notas.txt") && std::string_view(c.nome) != "segundo nome") {
      EXPECT_EQ(lerArquivo(pasta / "notas.txt"), "do jogador");
    }
    std::filesystem::remove(novo);
  }
}

TEST_F(Troca, ALinkPlantedAsOldIsRemovedNotWrittenThrough) {
  escreverArquivo(pasta / "notas.txt", "do jogador", 0644);
  std::filesystem::create_symlink(pasta / "notas.txt", velho);
  ASSERT_TRUE(trocar(exe, novo));
  EXPECT_EQ(lerArquivo(pasta / "notas.txt"), "do jogador");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(velho)));
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
}

TEST_F(Troca, ExecutablePathAlwaysHoldsAWholeExecutableDuringSwaps) {
  // A watcher reads the executable over and over while swaps go on: it must never find the path empty,
  // missing or holding anything but one of the two complete versions.
  std::atomic<bool> fim{false};
  std::atomic<int> leituras{0}, erradas{0};
  std::thread observador([&] {
    while (!fim.load()) {
      std::string c = lerArquivo(exe);
      if (c != scriptVelho && c != scriptNovo) ++erradas;
      ++leituras;
    }
  });
  bool todas = true;
  for (int i = 0; i < 200 && todas; ++i) {
    escreverArquivo(novo, i % 2 == 0 ? scriptNovo : scriptVelho, 0755);
    todas = static_cast<bool>(trocar(exe, novo));
  }
  while (leituras.load() == 0) std::this_thread::yield();
  fim = true;
  observador.join();
  EXPECT_TRUE(todas);
  EXPECT_EQ(erradas.load(), 0) << "de " << leituras.load() << " leituras";
  EXPECT_TRUE(teste::executavel(exe));
}

// The cases below need a user that permission bits apply to: root drops to 65534 in a child process.
// fs.protected_hardlinks (on by default) forbids that user to hard-link a file it does not own, which is
// how a file system without links looks to the swap.
bool vinculosProtegidos() { return lerArquivo("/proc/sys/fs/protected_hardlinks").starts_with("1"); }

TEST_F(Troca, FallsBackToACopyWhenTheOldExecutableCannotBeLinked) {
  if (!teste::somosRoot() || !vinculosProtegidos()) GTEST_SKIP() << "precisa de root e fs.protected_hardlinks=1";
  std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);  // 0777, not sticky
  ASSERT_EQ(::chown(novo.c_str(), 65534, 65534), 0);
  int status = teste::comoNinguem([&] {
    if (::link(exe.c_str(), (pasta / "teste-vinculo").c_str()) == 0) return 2;  // links work: no fallback to see
    return trocar(exe, novo) ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(teste::modoDe(velho), 0755u);
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_EQ(saidaDe(exe), "novo\n");
}

TEST_F(Troca, RenameThatFailsLeavesTheExecutableAndKeepsTheNewFile) {
  if (!teste::somosRoot() || !vinculosProtegidos()) GTEST_SKIP() << "precisa de root e fs.protected_hardlinks=1";
  // In a sticky folder a user may not replace a file of another user's: the final rename fails.
  std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  ASSERT_EQ(::chown(novo.c_str(), 65534, 65534), 0);
  int status = teste::comoNinguem([&] {
    auto r = trocar(exe, novo);
    if (r) return 1;
    if (r.error().find("operação não permitida") == std::string::npos) return 2;
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(exe), scriptVelho);
  EXPECT_EQ(lerArquivo(novo), scriptNovo);
  EXPECT_EQ(saidaDe(exe), "velho\n");
}

TEST_F(Troca, NewFileWhoseBitsDenyWritingIsStillSwappedIn) {
  // An executable installed 0555 passes those bits to its download; its owner must still swap it in.
  if (!teste::somosRoot()) GTEST_SKIP() << "precisa de root para agir como outro usuário";
  std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);
  for (const auto& p : {exe, novo}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ::chmod(exe.c_str(), 0555);
  ::chmod(novo.c_str(), 0555);
  int status = teste::comoNinguem([&] { return trocar(exe, novo) ? 0 : 1; });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(teste::modoDe(exe), 0555u);
}

}  // namespace
}  // namespace brasaforte
