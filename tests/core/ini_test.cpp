// launcher.ini on real files in a temporary folder (the community-link rule: regras_link_test.cpp), built
// for both platforms: the Windows suite reads through a folder with a non-ASCII name.
#include "ini.hpp"

#include <gtest/gtest.h>

#include <string>

#include "constantes.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte {
namespace {

// Checks which link lerIni picks from the bytes of a file on disk. A test hands its content to
// ler, which writes launcher.ini in the fixture's folder and returns what lerIni makes of it.
// Input with no acceptable link must give discordPadrao, so the same value stands for a missing
// file, a refused link and a line that is not understood. The two larger tests are tables run in a
// loop, and their cases overwrite one another's file.
class LerIni : public ::testing::Test {
 protected:
  // Reuses one file name, so a table case is independent of the one before only because the write
  // replaces the whole content.
  std::string ler(const std::string& conteudo) {
    teste::escreverArquivo(pasta / "launcher.ini", conteudo);
    return lerIni(pasta / "launcher.ini");
  }
  // GoogleTest builds a new fixture object for each TEST_F, so the folder is shared by the cases
  // of one test but not between tests.
  teste::pastaTemporaria pasta;
};

TEST_F(LerIni, MissingFileOrFolderGivesTheDefault) {
  EXPECT_EQ(lerIni(pasta / "nao-existe.ini"), discordPadrao);
  // A folder opens but cannot be read: a read error, which ends the reading.
  EXPECT_EQ(lerIni(pasta.caminho()), discordPadrao);
}

TEST_F(LerIni, AppliesTheLineRules) {
  const std::string padrao(discordPadrao);
  // The content is a std::string because the NUL case needs an explicit length: 28 bytes up to the
  // end of the link, then the NUL, b and LF make 31. Literals are split after \xBF where "discord"
  // follows, since d is a hex digit and would be taken into the escape.
  const struct {
    const char* nome;
    std::string conteudo;
    std::string esperado;
  } casos[] = {
      {"vazio", "", padrao},
      {"simples", "discord=https://discord.gg/a\n", "https://discord.gg/a"},
      {"chave em maiúsculas, espaços, valor em capitais",
       "  Discord  =   HTTPS://DISCORD.GG/CONVITE  \n", "HTTPS://DISCORD.GG/CONVITE"},
      {"http recusado mantém o anterior", "discord=https://discord.gg/a\ndiscord=http://discord.gg/b\n",
       "https://discord.gg/a"},
      {"http recusado sozinho", "discord=http://discord.gg/b\n", padrao},
      {"usuário recusado", "discord=https://eu@discord.gg/b\n", padrao},
      {"outro host recusado", "discord=https://exemplo.com/b\n", padrao},
      {"subdomínio recusado", "discord=https://x.discord.gg/b\n", padrao},
      {"porta aceita", "discord=https://discord.gg:443/b\n", "https://discord.gg:443/b"},
      {"ponto final no host recusado", "discord=https://discord.gg./b\n", padrao},
      {"a última aceitável vence", "discord=https://discord.gg/a\ndiscord=https://discord.com/b\n",
       "https://discord.com/b"},
      {"a última aceitável vence sobre uma recusada depois",
       "discord=https://discord.gg/a\ndiscord=https://discord.com/b\ndiscord=lixo\n", "https://discord.com/b"},
      {"comentário", "#discord=https://discord.gg/a\n", padrao},
      {"comentário após espaço", "   # discord=https://discord.gg/a\n", padrao},
      {"ponto e vírgula não é comentário", ";discord=https://discord.gg/a\n", padrao},
      {"seção ignorada", "[launcher]\ndiscord=https://discord.gg/a\n", "https://discord.gg/a"},
      {"outra chave", "discordia=https://discord.gg/a\nsite=https://discord.gg/b\n", padrao},
      {"sem igual", "discord https://discord.gg/a\n", padrao},
      {"valor com outro igual", "discord=https://discord.gg/a?x=1&y=2\n", "https://discord.gg/a?x=1&y=2"},
      {"valor vazio", "discord=\n", padrao},
      {"chave vazia", "=https://discord.gg/a\n", padrao},
      {"BOM antes da primeira linha", "\xEF\xBB\xBF" "discord=https://discord.gg/a\n", "https://discord.gg/a"},
      {"BOM, CRLF, sem LF final", "\xEF\xBB\xBF" "Discord = https://discord.gg/a\r\n#x\r\nsite=y",
       "https://discord.gg/a"},
      {"BOM e uma linha seguinte", "\xEF\xBB\xBF" "discord=https://discord.gg/a\ndiscord=https://discord.gg/b\n",
       "https://discord.gg/b"},
      {"BOM sozinho", "\xEF\xBB\xBF", padrao},
      {"só um BOM é pulado", "\xEF\xBB\xBF\xEF\xBB\xBF" "discord=https://discord.gg/a\n", padrao},
      {"BOM no meio não é pulado", "x=1\n\xEF\xBB\xBF" "discord=https://discord.gg/a\n", padrao},
      {"BOM no início do valor", "discord=\xEF\xBB\xBF" "https://discord.gg/a\n", padrao},
      {"link com uma barra só", "discord=https:/discord.gg/a\n", padrao},
      {"link com três barras", "discord=https:///discord.gg/a\n", padrao},
      {"host com escape", "discord=https://discord%2Egg/a\n", padrao},
      {"CRLF", "\r\ndiscord=https://discord.gg/a\r\n#x\r\n", "https://discord.gg/a"},
      {"CR no fim da última linha", "discord=https://discord.gg/a\r", "https://discord.gg/a"},
      {"sem LF final", "x=1\ndiscord=https://discord.gg/a", "https://discord.gg/a"},
      {"CR sozinho não termina linha", "discord=https://discord.gg/a\rdiscord=https://discord.gg/b\n", padrao},
      {"espaço Unicode em volta", "\xE3\x80\x80" "discord\xC2\xA0=\xE2\x80\x83https://discord.gg/a\xC2\x85\n",
       "https://discord.gg/a"},
      {"tab e espaços", "\tdiscord\t=\thttps://discord.gg/a\t\n", "https://discord.gg/a"},
      {"linhas vazias", "\n\n\n   \ndiscord=https://discord.gg/a\n\n", "https://discord.gg/a"},
      {"UTF-8 inválido na linha", "discord=https://discord.gg/\xFF\n", "https://discord.gg/\xFF"},
      {"NUL no valor", std::string("discord=https://discord.gg/a\0b\n", 31), padrao},
  };
  // The trace puts the case name in a failure message, and EXPECT_EQ lets the remaining cases run
  // after one fails.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ler(c.conteudo), c.esperado);
  }
}

TEST_F(LerIni, ALineLongerThanTheLimitEndsTheReading) {
  // The links around the long line show where reading stopped: "antes" means it ended there and
  // kept what it had, "depois" means it went on.
  const std::string antes = "discord=https://discord.gg/antes\n";
  const std::string depois = "discord=https://discord.gg/depois\n";
  // A comment line of exactly `tamanho` bytes of text.
  auto linha = [](std::size_t tamanho) { return "#" + std::string(tamanho - 1, 'x'); };
  // The limit counts the text of a line alone. LF, the CR before it and a leading BOM are left
  // out, so a line of limiteLinhaIni bytes is accepted with any of them. When the long line comes
  // first, no link has been read yet and the default remains.
  const struct {
    const char* nome;
    std::string conteudo;
    std::string esperado;
  } casos[] = {
      {"no limite: lida", antes + linha(limiteLinhaIni) + "\n" + depois, "https://discord.gg/depois"},
      {"no limite com CRLF: lida", antes + linha(limiteLinhaIni) + "\r\n" + depois, "https://discord.gg/depois"},
      {"um byte a mais: fim", antes + linha(limiteLinhaIni + 1) + "\n" + depois, "https://discord.gg/antes"},
      {"um byte a mais com CRLF: fim", antes + linha(limiteLinhaIni + 1) + "\r\n" + depois,
       "https://discord.gg/antes"},
      {"muito longa, sem LF", antes + linha(5 * limiteLinhaIni), "https://discord.gg/antes"},
      {"última linha no limite, sem LF", antes + linha(limiteLinhaIni), "https://discord.gg/antes"},
      {"primeira linha longa", linha(limiteLinhaIni + 1) + "\n" + depois, std::string(discordPadrao)},
      {"BOM não conta na primeira linha", "\xEF\xBB\xBF" + linha(limiteLinhaIni) + "\n" + depois,
       "https://discord.gg/depois"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ler(c.conteudo), c.esperado);
  }
  // The long line itself is a "discord" line: up to the limit it counts.
  std::string discord = "discord=https://discord.gg/";
  // The prefix has 27 bytes, so limiteLinhaIni - 27 letters bring the line to exactly the limit.
  // The limit must be at least 27, or the unsigned subtraction would wrap.
  discord += std::string(limiteLinhaIni - discord.size(), 'a');
  // substr(8) drops "discord=" and leaves the link that lerIni should return.
  EXPECT_EQ(ler(antes + discord + "\n"), discord.substr(8));
  EXPECT_EQ(ler(antes + discord), discord.substr(8));
  // A CR that is the last byte of the file is dropped like the one in CRLF, so it neither counts
  // toward the limit nor ends up in the link.
  EXPECT_EQ(ler(antes + discord + "\r"), discord.substr(8));
  // With one byte more the line is discarded whole, not cut to the limit: a shortened link would
  // still look acceptable and would replace "antes".
  EXPECT_EQ(ler(antes + discord + "a\n"), "https://discord.gg/antes");
  EXPECT_EQ(ler(antes + discord + "a"), "https://discord.gg/antes");
}

}  // namespace
}  // namespace brasaforte
