// Tests of the file operations behind the self-update (arquivos.hpp) on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string_view>

#include "arquivos.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"
#include "plantados.hpp"

namespace brasaforte {
namespace {

using teste::bytesDoJogador;
using teste::escreverArquivo;
using teste::plantados;
using teste::lerArquivo;

TEST(DescricaoErro, DescribesCommonFileErrorsInPortuguese) {
  struct {
    int codigo;
    const char* texto;
  } casos[] = {
      {EACCES, "permissão negada"},
      {ENOSPC, "sem espaço no disco"},
      {EROFS, "sistema de arquivos somente leitura"},
      {ENOENT, "arquivo não encontrado"},
      {EISDIR, "é uma pasta"},
      {EXDEV, "os arquivos estão em sistemas de arquivos diferentes"},
      {12345, "erro do sistema 12345"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(descricaoErro({c.codigo, std::generic_category()}), c.texto);
    EXPECT_EQ(descricaoErro({c.codigo, std::system_category()}), c.texto);
  }
}

TEST(ErroArquivo, NamesTheActionThePathAndTheCause) {
  EXPECT_EQ(erroArquivo("criar", "/x/app.new", {EACCES, std::generic_category()}),
            "erro ao criar /x/app.new: permissão negada");
}

TEST(CriarTravado, SecondJobOnALockedFileFailsWithoutTouchingIt) {
  teste::pastaTemporaria pasta;
  auto p = pasta / "app.new";
  auto primeiro = criarTravado(p);
  ASSERT_TRUE(primeiro) << primeiro.error();
  ASSERT_TRUE(primeiro->escrever("conteúdo"));
  for (bool criar : {true, false}) {
    auto segundo = criar ? criarTravado(p) : abrirTravado(p);
    ASSERT_FALSE(segundo);
    EXPECT_EQ(segundo.error(), mensagemOcupado);
  }
  EXPECT_EQ(lerArquivo(p), "conteúdo");
  ASSERT_TRUE(primeiro->fechar());
  EXPECT_TRUE(abrirTravado(p)) << "the lock goes away with the handle";
  EXPECT_TRUE(criarTravado(p)) << "the lock goes away with the handle";
}

TEST(AbrirTravado, AMissingFileIsAnError) {
  teste::pastaTemporaria pasta;
  auto r = abrirTravado(pasta / "nada");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("arquivo não encontrado"), std::string::npos) << r.error();
  EXPECT_FALSE(std::filesystem::exists(pasta / "nada"));
}

TEST(CriarTravado, ReplacesWhateverWasPlantedWithAFreshFileAndNeverWritesThroughIt) {
  for (const auto& c : plantados) {
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria pasta;
    auto p = pasta / "app.new";
    auto doJogador = c.preparar(pasta, p);
    auto a = criarTravado(p);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(a->escrever("download"));
    ASSERT_TRUE(a->fechar());
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(p)));
    EXPECT_EQ(std::filesystem::hard_link_count(p), 1u);
    EXPECT_EQ(lerArquivo(p), "download");
    if (!doJogador.empty()) {
      EXPECT_EQ(lerArquivo(doJogador), bytesDoJogador);
    }
    if (std::string_view(c.nome) == "link simbólico quebrado") {
      EXPECT_FALSE(std::filesystem::exists(pasta / "ainda-nao-existe")) << "the link was followed";
    }
  }
}

TEST(CriarTravado, AFolderWithContentsIsAnErrorAndKeepsThem) {
  teste::pastaTemporaria pasta;
  auto p = pasta / "app.new";
  std::filesystem::create_directory(p);
  escreverArquivo(p / "dentro", bytesDoJogador);
  auto a = criarTravado(p);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "erro ao criar " + p.string() + ": é uma pasta");
  EXPECT_EQ(lerArquivo(p / "dentro"), bytesDoJogador);
}

TEST(CriarTravado, AReadOnlyLeftoverInTheOwnersFolderIsReplaced) {
  // An interrupted update of an executable installed 0555 leaves a `.new` with those bits; its owner
  // (not root, whom bits do not stop) must still be able to download again.
  if (!teste::somosRoot()) GTEST_SKIP() << "precisa de root para agir como outro usuário";
  teste::pastaTemporaria pasta;
  auto dono = pasta / "do-jogador";
  std::filesystem::create_directory(dono);
  auto p = dono / "app.new";
  escreverArquivo(p, "meio download antigo", 0555);
  ASSERT_EQ(::chown(dono.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);
  int status = teste::comoNinguem([&] {
    auto a = criarTravado(p);
    return a && a->escrever("download") && a->fechar() ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(p), "download");
}

TEST(AbrirTravado, RefusesLinksAndSecondNamesWithoutFollowingThem) {
  for (const auto& c : plantados) {
    std::string_view nome = c.nome;
    if (nome == "pasta vazia" || nome == "resto somente leitura") continue;
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria pasta;
    auto p = pasta / "app.new";
    auto doJogador = c.preparar(pasta, p);
    auto a = abrirTravado(p);
    ASSERT_FALSE(a);
    if (nome != "link simbólico quebrado") {
      EXPECT_EQ(a.error(), "erro ao abrir " + p.string() + ": não é um arquivo comum");
    }
    if (!doJogador.empty()) {
      EXPECT_EQ(lerArquivo(doJogador), bytesDoJogador);
    }
  }
}

TEST(Arquivo, NoticesWhenItsNameNowPointsElsewhere) {
  teste::pastaTemporaria pasta;
  auto p = pasta / "app.new";
  auto a = criarTravado(p);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->aindaNoLugar());
  EXPECT_TRUE(a->nomeadoPor(p));
  std::filesystem::create_hard_link(p, pasta / "segundo-nome");
  EXPECT_FALSE(a->aindaNoLugar()) << "a second name";
  EXPECT_TRUE(a->nomeadoPor(pasta / "segundo-nome"));
  std::filesystem::remove(pasta / "segundo-nome");
  EXPECT_TRUE(a->aindaNoLugar());
  escreverArquivo(pasta / "outro", "x");
  std::filesystem::rename(pasta / "outro", p);
  EXPECT_FALSE(a->aindaNoLugar());
  std::filesystem::remove(p);
  std::filesystem::create_symlink(pasta / "segundo-nome", p);
  EXPECT_FALSE(a->aindaNoLugar()) << "a link is not the file itself";
  std::filesystem::remove(p);
  EXPECT_FALSE(a->aindaNoLugar());
}

TEST(Liberar, FreesTheNameButNeverWhatALinkPointsAtNorAFolderWithContents) {
  struct {
    const char* nome;
    std::function<void(const teste::pastaTemporaria&, const std::filesystem::path&)> preparar;
    bool livre;
  } casos[] = {
      {"nada", [](const auto&, const auto&) {}, true},
      {"arquivo", [](const auto&, const auto& p) { escreverArquivo(p, "x"); }, true},
      {"link para um arquivo do jogador",
       [](const auto& pasta, const auto& p) { std::filesystem::create_symlink(pasta / "notas.txt", p); }, true},
      {"link para uma pasta do jogador",
       [](const auto& pasta, const auto& p) { std::filesystem::create_directory_symlink(pasta / "docs", p); }, true},
      {"pasta vazia", [](const auto&, const auto& p) { std::filesystem::create_directory(p); }, true},
      {"pasta com conteúdo",
       [](const auto&, const auto& p) {
         std::filesystem::create_directory(p);
         escreverArquivo(p / "dentro", "x");
       },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria pasta;
    escreverArquivo(pasta / "notas.txt", bytesDoJogador);
    std::filesystem::create_directory(pasta / "docs");
    escreverArquivo(pasta / "docs" / "carta.txt", bytesDoJogador);
    auto p = pasta / "app.old";
    c.preparar(pasta, p);
    auto r = liberar(p);
    EXPECT_EQ(static_cast<bool>(r), c.livre);
    if (c.livre) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(p)));
    } else {
      EXPECT_EQ(r.error(), "erro ao apagar " + p.string() + ": a pasta não está vazia");
      EXPECT_EQ(lerArquivo(p / "dentro"), "x");
    }
    EXPECT_EQ(lerArquivo(pasta / "notas.txt"), bytesDoJogador);
    EXPECT_EQ(lerArquivo(pasta / "docs" / "carta.txt"), bytesDoJogador);
  }
}

TEST(ModoDoExecutavel, IsThePermissionBitsOfThisTestProgram) {
  auto m = modoDoExecutavel();
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(*m, teste::modoDe(std::filesystem::read_symlink("/proc/self/exe")) & 0777u);
  EXPECT_NE(*m & 0100u, 0u);
}

TEST(CopiarSincronizado, CopiesBytesAndPermissionBits) {
  teste::pastaTemporaria pasta;
  std::string grande(3 * 1024 * 1024 + 17, '\0');  // more than one buffer
  for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>(i * 7);
  escreverArquivo(pasta / "de", grande, 0750);
  ASSERT_TRUE(copiarSincronizado(pasta / "de", pasta / "para"));
  EXPECT_EQ(lerArquivo(pasta / "para"), grande);
  EXPECT_EQ(teste::modoDe(pasta / "para"), 0750u);
}

TEST(CopiarSincronizado, RefusesAnExistingTargetAndLeavesItAlone) {
  teste::pastaTemporaria pasta;
  escreverArquivo(pasta / "de", "novo");
  escreverArquivo(pasta / "para", "existente");
  auto r = copiarSincronizado(pasta / "de", pasta / "para");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("o arquivo já existe"), std::string::npos) << r.error();
  EXPECT_EQ(lerArquivo(pasta / "para"), "existente");
}

TEST(CopiarSincronizado, LeavesNothingBehindWhenReadingFails) {
  teste::pastaTemporaria pasta;
  std::filesystem::create_directory(pasta / "uma-pasta");  // opens, but cannot be read as a file
  auto r = copiarSincronizado(pasta / "uma-pasta", pasta / "para");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("é uma pasta"), std::string::npos) << r.error();
  EXPECT_FALSE(std::filesystem::exists(pasta / "para"));
}

TEST(Duplicar, UsesAHardLinkWhereTheFileSystemAllowsIt) {
  teste::pastaTemporaria pasta;
  escreverArquivo(pasta / "de", "x", 0755);
  auto d = duplicar(pasta / "de", pasta / "para");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(*d, duplicacao::vinculo);
  EXPECT_TRUE(std::filesystem::equivalent(pasta / "de", pasta / "para"));
}

TEST(Duplicar, CopiesWhenLinksAreRefused) {
  // fs.protected_hardlinks makes link(2) fail with EPERM for a user that neither owns nor may write the file.
  if (!teste::somosRoot() || !lerArquivo("/proc/sys/fs/protected_hardlinks").starts_with("1"))
    GTEST_SKIP() << "precisa de root e fs.protected_hardlinks=1";
  teste::pastaTemporaria pasta;
  std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);
  escreverArquivo(pasta / "de", "executável de root", 0755);
  int status = teste::comoNinguem([&] {
    auto d = duplicar(pasta / "de", pasta / "para");
    return d && *d == duplicacao::copia ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lerArquivo(pasta / "para"), "executável de root");
  EXPECT_FALSE(std::filesystem::equivalent(pasta / "de", pasta / "para"));
}

}  // namespace
}  // namespace brasaforte
