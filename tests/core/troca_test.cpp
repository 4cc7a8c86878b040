// Tests of the executable swap (substituirExe) on real files in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "pasta_temporaria.hpp"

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
  ASSERT_TRUE(substituirExe(exe, novo));
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_TRUE(teste::executavel(exe));
  EXPECT_EQ(saidaDe(exe), "novo\n");
  EXPECT_EQ(saidaDe(velho), "velho\n");
}

TEST_F(Troca, ReplacesAStaleOldFile) {
  escreverArquivo(velho, "resto de uma troca anterior", 0600);
  ASSERT_TRUE(substituirExe(exe, novo));
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
}

TEST_F(Troca, MissingNewFileFailsAndLeavesTheExecutable) {
  std::filesystem::remove(novo);
  auto r = substituirExe(exe, novo);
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
  auto r = substituirExe(exe, novo);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::filesystem::is_directory(exe));
  EXPECT_EQ(lerArquivo(exe / "dentro"), "x");
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_FALSE(std::filesystem::exists(velho));
}

TEST_F(Troca, NewFileStillBeingWrittenIsLeftAlone) {
  auto download = abrirTravado(novo, true);  // a download job holding `.new`
  ASSERT_TRUE(download) << download.error();
  auto r = substituirExe(exe, novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), mensagemOcupado);
  EXPECT_EQ(lerArquivo(exe), scriptVelho);
  EXPECT_EQ(lerArquivo(novo), scriptNovo);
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
    todas = static_cast<bool>(substituirExe(exe, novo));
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
    return substituirExe(exe, novo) ? 0 : 1;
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
    auto r = substituirExe(exe, novo);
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
  int status = teste::comoNinguem([&] { return substituirExe(exe, novo) ? 0 : 1; });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(exe), scriptNovo);
  EXPECT_EQ(lerArquivo(velho), scriptVelho);
  EXPECT_EQ(teste::modoDe(exe), 0555u);
}

}  // namespace
}  // namespace brasaforte
