// Tests of the record of installed releases (lancamentos.hpp) in a real temporary data folder.
#include <gtest/gtest.h>

#include <string>

#include "lancamentos.hpp"
#include "pasta_temporaria.hpp"

namespace brasaforte {
namespace {

using teste::escreverArquivo;
using teste::lerArquivo;

const lancamento r102{"1.0.2", std::string(64, 'a')};

TEST(Lancamentos, RemembersEachReleaseByVersionAndDigest) {
  teste::pastaTemporaria dados;
  EXPECT_FALSE(jaInstalado(dados.caminho(), r102)) << "no record yet";
  ASSERT_TRUE(registrarInstalado(dados.caminho(), r102));
  ASSERT_TRUE(registrarInstalado(dados.caminho(), r102));  // twice: still one entry
  EXPECT_TRUE(jaInstalado(dados.caminho(), r102));
  EXPECT_FALSE(jaInstalado(dados.caminho(), {"1.0.2", std::string(64, 'b')})) << "another file of that version";
  EXPECT_FALSE(jaInstalado(dados.caminho(), {"1.0.3", r102.SHA256})) << "the same file as another version";
  EXPECT_FALSE(std::filesystem::exists(arquivoLancamentos(dados.caminho()).string() + ".tmp"));
}

TEST(Lancamentos, KeepsTheNewestWhenFull) {
  teste::pastaTemporaria dados;
  for (std::size_t i = 0; i <= maxLancamentos; ++i)
    ASSERT_TRUE(registrarInstalado(dados.caminho(), {"2." + std::to_string(i), r102.SHA256}));
  EXPECT_FALSE(jaInstalado(dados.caminho(), {"2.0", r102.SHA256}));
  EXPECT_TRUE(jaInstalado(dados.caminho(), {"2.1", r102.SHA256}));
  EXPECT_TRUE(jaInstalado(dados.caminho(), {"2." + std::to_string(maxLancamentos), r102.SHA256}));
}

TEST(Lancamentos, ABrokenRecordCountsAsEmptyAndIsReplaced) {
  for (const char* conteudo : {"", "{", "[1,2]", R"({"instalados": 3})", R"({"instalados": [{"versao": 1}]})", "\xff\xfe"}) {
    SCOPED_TRACE(conteudo);
    teste::pastaTemporaria dados;
    escreverArquivo(arquivoLancamentos(dados.caminho()), conteudo);
    EXPECT_FALSE(jaInstalado(dados.caminho(), r102));
    ASSERT_TRUE(registrarInstalado(dados.caminho(), r102));
    EXPECT_TRUE(jaInstalado(dados.caminho(), r102));
  }
}

TEST(Lancamentos, AVersionTextWithQuotesOrBrokenBytesIsKeptAsJson) {
  teste::pastaTemporaria dados;
  const lancamento estranho{"1.0.2\"\n\xc3", r102.SHA256};
  ASSERT_TRUE(registrarInstalado(dados.caminho(), estranho));
  ASSERT_TRUE(registrarInstalado(dados.caminho(), r102));
  EXPECT_TRUE(jaInstalado(dados.caminho(), r102)) << lerArquivo(arquivoLancamentos(dados.caminho()));
}

TEST(Lancamentos, AMissingDataFolderIsAnErrorNotACrash) {
  teste::pastaTemporaria dados;
  EXPECT_FALSE(registrarInstalado(dados / "nao-existe", r102));
  EXPECT_FALSE(jaInstalado(dados / "nao-existe", r102));
}

}  // namespace
}  // namespace brasaforte
