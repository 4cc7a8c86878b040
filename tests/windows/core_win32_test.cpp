// SHA-256 on BCrypt, the proxy exception rules, and the data folder's base on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "caminhos.hpp"
#include "proxy_ambiente.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

// Runs fixed cases through the digest, the proxy exception match and the base folder choice, and
// compares each result with a literal. A digest goes through iniciar, then acrescentar for each
// piece, then concluir. The folder test changes LOCALAPPDATA for the whole test process and leaves
// it unset.
TEST(Sha256Bcrypt, DigestsKnownVectorsFedInPieces) {
  const struct {
    std::string dados;
    const char* digest;
  } casos[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digest);
    auto h = sha256::iniciar();
    ASSERT_TRUE(h) << h.error();
    // 4099 is not a multiple of SHA-256's 64-byte block, so pieces straddle blocks: the million
    // bytes go in as 243 full pieces and one of 3943. Empty input never enters the loop, so
    // concluir runs on no data.
    for (std::size_t i = 0; i < c.dados.size(); i += 4099)
      ASSERT_TRUE(h->acrescentar(std::string_view(c.dados).substr(i, 4099)));
    auto d = h->concluir();
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(*d, c.digest);
  }
}

TEST(SemProxy, FollowsTheExceptionListsRules) {
  const struct {
    const char* host;
    const char* lista;
    bool direto;
  } casos[] = {
      {"brasaforte.com.br", "", false},
      {"brasaforte.com.br", "*", true},
      {"brasaforte.com.br", "brasaforte.com.br", true},
      {"www.brasaforte.com.br", "brasaforte.com.br", true},
      {"www.brasaforte.com.br", ".brasaforte.com.br", true},
      {"xbrasaforte.com.br", "brasaforte.com.br", false},
      {"BRASAFORTE.com.br", "exemplo.org, Brasaforte.COM.br", true},
      {"127.0.0.1", "localhost,127.0.0.0/8,::1", true},
      {"127.200.3.4", "127.0.0.0/8", true},
      {"128.0.0.1", "127.0.0.0/8", false},
      {"::1", "[::1]", true},
      {"10.1.2.3", "10.0.0.0/33", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.lista);
    EXPECT_EQ(semProxy(c.host, c.lista), c.direto);
  }
}

TEST(PastaBase, IsLocalAppDataOrTheExecutablesFolderWhenEmpty) {
  const std::filesystem::path exe = L"C:\\Jogos\\Jo\u00e3o\\Brasaforte.exe";
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Jo\u00e3o\\AppData\\Local");
  EXPECT_EQ(pastaBase(exe), std::filesystem::path(L"C:\\Users\\Jo\u00e3o\\AppData\\Local"));
  // An empty string and nullptr, which deletes the variable, must both lead to the executable's
  // folder.
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
  EXPECT_EQ(pastaBase(exe), std::filesystem::path(L"C:\\Jogos\\Jo\u00e3o"));
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(pastaBase(exe), std::filesystem::path(L"C:\\Jogos\\Jo\u00e3o"));
  EXPECT_EQ(exeAtual().extension(), ".exe");
}

}  // namespace
}  // namespace brasaforte
