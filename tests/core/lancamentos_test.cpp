// Tests of the record of refused releases (lancamentos.hpp) in a real temporary data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "lancamentos.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte {
namespace {

using teste::escreverArquivo;
using teste::lerArquivo;

const lancamento r102{"1.0.2", std::string(64, 'a')};

TEST(Lancamentos, RemembersEachReleaseByVersionAndDigest) {
  teste::pastaTemporaria dados;
  EXPECT_FALSE(jaRecusado(dados.caminho(), r102)) << "no record yet";
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));  // twice: still one entry
  EXPECT_TRUE(jaRecusado(dados.caminho(), r102));
  EXPECT_FALSE(jaRecusado(dados.caminho(), {"1.0.2", std::string(64, 'b')})) << "another file of that version";
  EXPECT_FALSE(jaRecusado(dados.caminho(), {"1.0.3", r102.SHA256})) << "the same file as another version";
  EXPECT_FALSE(std::filesystem::exists(arquivoLancamentos(dados.caminho()).string() + ".tmp"));
}

TEST(Lancamentos, KeepsTheNewestWhenFull) {
  teste::pastaTemporaria dados;
  for (std::size_t i = 0; i <= maxLancamentos; ++i)
    ASSERT_TRUE(registrarRecusado(dados.caminho(), {"2." + std::to_string(i), r102.SHA256}));
  EXPECT_FALSE(jaRecusado(dados.caminho(), {"2.0", r102.SHA256}));
  EXPECT_TRUE(jaRecusado(dados.caminho(), {"2.1", r102.SHA256}));
  EXPECT_TRUE(jaRecusado(dados.caminho(), {"2." + std::to_string(maxLancamentos), r102.SHA256}));
}

TEST(Lancamentos, ABrokenRecordCountsAsEmptyAndIsReplaced) {
  for (const char* conteudo : {"", "{", "[1,2]", R"({"recusados": 3})", R"({"recusados": [{"versao": 1}]})", "\xff\xfe"}) {
    SCOPED_TRACE(conteudo);
    teste::pastaTemporaria dados;
    escreverArquivo(arquivoLancamentos(dados.caminho()), conteudo);
    EXPECT_FALSE(jaRecusado(dados.caminho(), r102));
    ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
    EXPECT_TRUE(jaRecusado(dados.caminho(), r102));
  }
}

TEST(Lancamentos, AVersionTextWithQuotesOrBrokenBytesIsKeptAsJson) {
  teste::pastaTemporaria dados;
  const lancamento estranho{"1.0.2\"\n\xc3", r102.SHA256};
  ASSERT_TRUE(registrarRecusado(dados.caminho(), estranho));
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
  EXPECT_TRUE(jaRecusado(dados.caminho(), r102)) << lerArquivo(arquivoLancamentos(dados.caminho()));
}

TEST(Lancamentos, AMissingDataFolderIsAnErrorNotACrash) {
  teste::pastaTemporaria dados;
  EXPECT_FALSE(registrarRecusado(dados / "nao-existe", r102));
  EXPECT_FALSE(jaRecusado(dados / "nao-existe", r102));
}

TEST(Lancamentos, AStaleTemporaryFileFromAKilledWriteIsReplacedByTheNextWrite) {
  teste::pastaTemporaria dados;
  const auto temporario = arquivoLancamentos(dados.caminho()).string() + ".tmp";
  escreverArquivo(temporario, R"({"recusados": [{"versao": "9)");  // cut short, and nobody holds its lock
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
  EXPECT_FALSE(std::filesystem::exists(temporario));
  EXPECT_TRUE(jaRecusado(dados.caminho(), r102));
}

// Anything but a regular file at the record's name is an empty record, read without waiting (a FIFO with
// no writer would otherwise block the update job at its open for good), and the next write replaces it.
TEST(Lancamentos, AFifoOrFolderAtTheRecordNeverBlocksAndCountsAsEmpty) {
  teste::pastaTemporaria dados;
  const auto registro = arquivoLancamentos(dados.caminho());
  ASSERT_EQ(::mkfifo(registro.c_str(), 0600), 0);
  // Run apart, so that a blocking open fails the test instead of hanging the suite.
  auto lido = std::async(std::launch::async, [&] { return jaRecusado(dados.caminho(), r102); });
  if (lido.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    std::ofstream(registro) << "{}";  // a writer at last, so the stuck read returns and the suite goes on
    FAIL() << "the read waits on the FIFO";
  }
  EXPECT_FALSE(lido.get());
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
  EXPECT_TRUE(std::filesystem::is_regular_file(registro));
  EXPECT_TRUE(jaRecusado(dados.caminho(), r102));
}

}  // namespace
}  // namespace brasaforte
