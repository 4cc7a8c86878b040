// launcher.ini that the player may not read: the default link, as for a missing file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"
#include "constantes.hpp"
#include "ini.hpp"

namespace brasaforte {
namespace {

TEST(LerIniPosix, UnreadableFileGivesTheDefault) {
  if (!teste::somosRoot()) GTEST_SKIP() << "needs root to switch users";
  teste::pastaTemporaria pasta;
  teste::escreverArquivo(pasta / "launcher.ini", "discord=https://discord.gg/a\n", 0600);
  const auto arquivo = pasta / "launcher.ini";
  ::chmod(pasta.caminho().c_str(), 0755);
  EXPECT_EQ(teste::comoNinguem([&] { return lerIni(arquivo) == discordPadrao ? 0 : 1; }), 0);
}

}  // namespace
}  // namespace brasaforte
