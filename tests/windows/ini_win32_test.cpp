// launcher.ini where Windows differs: a path whose folders and name are not ASCII (opened by its UTF-16
// name), and a file another program holds open without sharing it, which reads as no file at all.
#include <windows.h>

#include <gtest/gtest.h>

#include "apoio_win32.hpp"
#include "constantes.hpp"
#include "ini.hpp"

namespace brasaforte {
namespace {

TEST(LerIniWin32, ReadsThroughNonAsciiNamesAndALockedFileGivesTheDefault) {
  teste::pastaTemporaria pasta;
  const auto funda = pasta / L"Jogos Ação" / L"Brasaforte – 日本";
  std::filesystem::create_directories(funda);
  const auto ini = funda / L"launcher.ini";
  teste::escreverArquivo(ini, "discord = https://discord.gg/ação\r\n");
  EXPECT_EQ(lerIni(ini), "https://discord.gg/ação");
  HANDLE dono = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(dono, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(lerIni(ini), discordPadrao);
  CloseHandle(dono);
  EXPECT_EQ(lerIni(funda / L"não-existe.ini"), discordPadrao);
}

}  // namespace
}  // namespace brasaforte
