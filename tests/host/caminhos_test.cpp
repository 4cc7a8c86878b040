// The running executable's path and the data folder's base, from the environment.
#include "caminhos.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "apoio/processos_linux.hpp"

namespace brasaforte {
namespace {

TEST(ExeAtual, IsThisTestExecutable) {
  const auto exe = exeAtual();
  ASSERT_TRUE(exe.is_absolute()) << exe;
  // Compares the files themselves, following the /proc link, so another spelling of the same path
  // still passes.
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe"));
  // Ties the test to its binary: under any other executable name it fails here.
  EXPECT_EQ(exe.filename(), "testes_servicos");
}

TEST(PastaBase, FollowsLocalAppDataThenXdgThenHomeThenTheExecutablesFolder) {
  const std::filesystem::path exe = "/opt/jogo/brasaforte";
  // Null and empty are separate inputs with the same outcome. A relative XDG path is passed over
  // for HOME, and a relative HOME for the folder of exe, /opt/jogo.
  struct {
    const char* local;
    const char* xdg;
    const char* home;
    const char* base;
  } casos[] = {
      {"/dados/local", "/dados/xdg", "/casa", "/dados/local"},
      {"", "/dados/xdg", "/casa", "/dados/xdg"},
      {nullptr, "/dados/xdg", "/casa", "/dados/xdg"},
      {nullptr, "", "/casa", "/casa/.local/share"},
      {nullptr, "relativo/xdg", "/casa", "/casa/.local/share"},
      {nullptr, nullptr, "/casa", "/casa/.local/share"},
      {nullptr, nullptr, "", "/opt/jogo"},
      {nullptr, nullptr, "casa-relativa", "/opt/jogo"},
      {nullptr, nullptr, nullptr, "/opt/jogo"},
      {"relativo", nullptr, nullptr, "relativo"},  // LOCALAPPDATA is taken as it stands
  };
  for (const auto& c : casos) {
    // A null pointer must not reach std::string, so it prints as "(nada)", while an empty value
    // prints as nothing.
    SCOPED_TRACE(std::string(c.local ? c.local : "(nada)") + " | " + (c.xdg ? c.xdg : "(nada)") + " | " +
                 (c.home ? c.home : "(nada)"));
    // All three are set in every row, null ones included, so the runner's own environment cannot
    // decide the result.
    teste::variavelTemporaria local("LOCALAPPDATA", c.local);
    teste::variavelTemporaria xdg("XDG_DATA_HOME", c.xdg);
    teste::variavelTemporaria home("HOME", c.home);
    EXPECT_EQ(pastaBase(exe), std::filesystem::path(c.base));
  }
}

TEST(PastaBase, WithoutArgumentFallsBackToTheRunningExecutablesFolder) {
  teste::variavelTemporaria local("LOCALAPPDATA", nullptr);
  teste::variavelTemporaria xdg("XDG_DATA_HOME", nullptr);
  teste::variavelTemporaria home("HOME", nullptr);
  EXPECT_EQ(pastaBase(), exeAtual().parent_path());
}

}  // namespace
}  // namespace brasaforte
