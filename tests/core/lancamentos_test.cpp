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

// A manifest's version text is the site's to choose: whatever its length, the entry stays small and the
// record readable, and a digest that names no file is never recorded.
TEST(Lancamentos, KeepsOnlyAValidDigestAndTheVersionsFourNumbers) {
  teste::pastaTemporaria dados;
  const lancamento longo{"1.0.2." + std::string(70 * 1024, '9'), std::string(64, 'B')};
  ASSERT_TRUE(registrarRecusado(dados.caminho(), longo));
  EXPECT_LT(std::filesystem::file_size(arquivoLancamentos(dados.caminho())), 1024u);
  EXPECT_TRUE(jaRecusado(dados.caminho(), longo));
  EXPECT_TRUE(jaRecusado(dados.caminho(), {"1.0.2.9223372036854775807", std::string(64, 'b')}))
      << "the same four numbers and the same digest in lower case";
  ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
  EXPECT_TRUE(jaRecusado(dados.caminho(), longo)) << lerArquivo(arquivoLancamentos(dados.caminho()));

  const std::string antes = lerArquivo(arquivoLancamentos(dados.caminho()));
  for (const auto& digesto : {std::string(63, 'a'), std::string(64, 'g'), std::string(), std::string(65, 'a')}) {
    SCOPED_TRACE(digesto);
    EXPECT_FALSE(registrarRecusado(dados.caminho(), {"1.0.3", digesto}));
    EXPECT_FALSE(jaRecusado(dados.caminho(), {"1.0.3", digesto}));
  }
  EXPECT_EQ(lerArquivo(arquivoLancamentos(dados.caminho())), antes);
}

// A record that an older launcher left too long, cut short or with changed bytes: every entry that can
// still be read counts, and the next write keeps them all.
TEST(Lancamentos, ADamagedRecordKeepsEveryEntryThatCanStillBeRead) {
  const std::string a = std::string(64, 'a'), c = std::string(64, 'c');
  const std::string entradaA = R"({"versao": "1.0.2", "sha256": ")" + a + R"("})";
  const std::string entradaC = R"({"versao": "1.0.4", "sha256": ")" + c + R"("})";
  const struct {
    const char* nome;
    std::string conteudo;
  } casos[] = {
      {"uma versão de 70 KB entre as outras",
       R"({"recusados": [)" + entradaA + R"(, {"versao": ")" + std::string(70 * 1024, '1') + R"(", "sha256": ")" +
           std::string(64, 'e') + R"("}, )" + entradaC + "]}"},
      {"cortado no meio da última entrada", R"({"recusados": [)" + entradaA + ", " + entradaC + R"(, {"versao": "1.)"},
      {"bytes trocados entre as entradas", R"({"recusados": [)" + entradaA + ",\xff\xfe " + entradaC + "]}"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::pastaTemporaria dados;
    escreverArquivo(arquivoLancamentos(dados.caminho()), caso.conteudo);
    EXPECT_TRUE(jaRecusado(dados.caminho(), {"1.0.2", a}));
    EXPECT_TRUE(jaRecusado(dados.caminho(), {"1.0.4", c}));
    ASSERT_TRUE(registrarRecusado(dados.caminho(), r102));
    EXPECT_TRUE(jaRecusado(dados.caminho(), {"1.0.2", a})) << lerArquivo(arquivoLancamentos(dados.caminho()));
    EXPECT_TRUE(jaRecusado(dados.caminho(), {"1.0.4", c}));
    EXPECT_TRUE(jaRecusado(dados.caminho(), r102));
  }
}

// A folder in the record's place cannot be replaced by any write: the update learns it before it
// downloads anything. Anything else there is replaced by the next write.
TEST(Lancamentos, OnlyAFolderInTheRecordsPlaceMakesItUnwritable) {
  teste::pastaTemporaria dados;
  EXPECT_TRUE(registroGravavel(dados.caminho())) << "no record yet";
  std::filesystem::create_directory(arquivoLancamentos(dados.caminho()));
  const auto g = registroGravavel(dados.caminho());
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "o registro de versões recusadas não pode ser gravado: " +
                           arquivoLancamentos(dados.caminho()).string() + " é uma pasta");
  EXPECT_FALSE(registrarRecusado(dados.caminho(), r102));
  std::filesystem::remove(arquivoLancamentos(dados.caminho()));
  ASSERT_EQ(::mkfifo(arquivoLancamentos(dados.caminho()).c_str(), 0600), 0);
  EXPECT_TRUE(registroGravavel(dados.caminho()));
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
