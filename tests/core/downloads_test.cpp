// Where a download is saved: the name rules, the Downloads folder, and the exclusive creation among
// real files, folders and links in a temporary folder.
#include "downloads.hpp"

#include <gtest/gtest.h>

#include <set>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

// The rows also fix the order of the steps: controls go before the leading dots are looked at, or
// "\x1b.bashrc" would end up as the hidden file ".bashrc". A name with nothing left becomes
// "arquivo".
TEST(NomeDownload, PerdePartesDeCaminhoControlesEPontoInicial) {
  // Longer than the 200 bytes a name may keep. With ".odt" the stem is cut to 196 so that the
  // extension survives; an extension that is too long is cut away with the rest.
  const std::string longo(300, 'x');
  const struct {
    const char* nome;
    std::string sugerido;
    std::string esperado;
  } casos[] = {
      {"comum", "relatorio.odt", "relatorio.odt"},
      {"acentos", "Relatório de guilda.pdf", "Relatório de guilda.pdf"},
      {"caminho relativo", "../../.config/autostart/x.desktop", "x.desktop"},
      {"caminho absoluto", "/home/jogador/.bashrc", "bashrc"},
      {"barra invertida", "..\\..\\boot.ini", "boot.ini"},
      {"termina em barra", "pasta/", "arquivo"},
      {"ponto inicial", ".bash_aliases", "bash_aliases"},
      {"vários pontos e espaços", " . ..profile ", "profile"},
      {"só pontos", "..", "arquivo"},
      {"vazio", "", "arquivo"},
      {"controles C0 e DEL", std::string("a\x01") + "b\tc\nd\x7f" + ".txt", "abcd.txt"},
      {"NUL no meio", std::string("a\0b.txt", 7), "ab.txt"},
      {"controle C1", "a\xC2\x85" "b\xC2\x9B.txt", "ab.txt"},
      {"inversão bidirecional", "foto\xE2\x80\xAEgpj.exe", "fotogpj.exe"},
      {"isolamento e largura zero", "a\xE2\x81\xA6" "b\xE2\x80\x8B" "c\xEF\xBB\xBF.txt", "abc.txt"},
      {"UTF-8 inválido", "a\xFF" "b.txt", "a_b.txt"},
      {"controle antes do ponto", "\x1b.bashrc", "bashrc"},
      {"longo com extensão", longo + ".odt", std::string(196, 'x') + ".odt"},
      {"longo sem extensão", longo, std::string(200, 'x')},
      {"longo cortado entre bytes", std::string(199, 'x') + "çç", std::string(199, 'x')},
      {"longo com ponto inicial", ".odt" + longo, "odt" + std::string(197, 'x')},
      {"extensão longa não conta", longo + ".extensao-longa-demais", std::string(200, 'x')},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto nome = nomeDownload(c.sugerido);
    EXPECT_EQ(nome, c.esperado);
    // The limit counts bytes, not characters: after 199 x's, a two-byte "ç" would end at byte 201,
    // so it is dropped whole and the name stays at 199.
    EXPECT_LE(nome.size(), limiteNomeDownload);
    EXPECT_NE(nome.front(), '.');
  }
}

TEST(NomeDownload, NumeradoVemAntesDaExtensao) {
  const struct {
    const char* nome;
    int n;
    const char* esperado;
  } casos[] = {
      {"relatorio.odt", 1, "relatorio (1).odt"},
      {"relatorio.odt", 12, "relatorio (12).odt"},
      {"LEIA-ME", 2, "LEIA-ME (2)"},
      {"mapas.tar.gz", 1, "mapas (1).tar.gz"},
      {"versão 1.0 final", 1, "versão 1.0 final (1)"},
      {"fim.", 1, "fim. (1)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(nomeNumerado(c.nome, c.n), c.esperado);
  }
}

// A configured folder that is the home folder itself, however it is spelled, gives way to home /
// "Downloads"; so does a relative one.
TEST(PastaDownloads, NuncaAPastaPessoalEmSi) {
  teste::pastaTemporaria t;
  const fs::path home = t.caminho();
  fs::create_directory(home / "Baixados");
  // Its text differs from home, so only a comparison that resolves links can tell that both are
  // the same folder.
  fs::create_symlink(home, home / "atalho-para-casa");
  const struct {
    const char* nome;
    fs::path especial;
    fs::path esperado;
  } casos[] = {
      {"sem configuração", "", home / "Downloads"},
      {"configurada", home / "Baixados", home / "Baixados"},
      {"configurada fora da casa", "/srv/compartilhado", "/srv/compartilhado"},
      {"a própria casa", home, home / "Downloads"},
      {"a casa com barra final", home.string() + "/", home / "Downloads"},
      {"a casa por outro caminho", home / "Baixados" / "..", home / "Downloads"},
      {"a casa por um link", home / "atalho-para-casa", home / "Downloads"},
      {"relativa", "Baixados", home / "Downloads"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto p = pastaDownloads(home, c.especial);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, c.esperado);
  }
  // Without an absolute home the answer is an error even though the configured folder is a valid
  // one.
  for (const fs::path& semCasa : {fs::path(), fs::path("relativa")}) {
    const auto p = pastaDownloads(semCasa, home / "Baixados");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), "a pasta pessoal do jogador não é conhecida");
  }
}

// What is already in the folder, and the name the new file must get.
TEST(ReservarDownload, NadaQueExisteETocadoENovoNomeELivre) {
  // A broken link is a kind of its own because fs::exists follows links and reports it as absent,
  // though the name is taken.
  enum class tipo { arquivo, pasta, link, linkQuebrado };
  const struct {
    const char* nome;
    std::string sugerido;
    std::vector<std::pair<std::string, tipo>> existentes;
    std::string esperado;
  } casos[] = {
      {"pasta vazia", "relatorio.odt", {}, "relatorio.odt"},
      {"mesmo nome", "relatorio.odt", {{"relatorio.odt", tipo::arquivo}}, "relatorio (1).odt"},
      {"dois ocupados", "relatorio.odt", {{"relatorio.odt", tipo::arquivo}, {"relatorio (1).odt", tipo::arquivo}},
       "relatorio (2).odt"},
      {"buraco na numeração", "relatorio.odt", {{"relatorio.odt", tipo::arquivo}, {"relatorio (2).odt", tipo::arquivo}},
       "relatorio (1).odt"},
      {"uma pasta com o nome", "mapas", {{"mapas", tipo::pasta}}, "mapas (1)"},
      {"um link com o nome", "x.txt", {{"x.txt", tipo::link}}, "x (1).txt"},
      {"um link quebrado com o nome", "x.txt", {{"x.txt", tipo::linkQuebrado}}, "x (1).txt"},
      {"nome limpo já existe", "../.bashrc", {{"bashrc", tipo::arquivo}}, "bashrc (1)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria t;
    // A level below the temporary folder, so that the links' target "alvo" stays out of the
    // listing compared at the end.
    const fs::path pasta = t / "Downloads";
    fs::create_directory(pasta);
    teste::escreverArquivo(t / "alvo", "alvo do link");
    std::set<fs::path> antes;
    for (const auto& [nome, qual] : c.existentes) {
      const auto p = pasta / nome;
      switch (qual) {
        // The content carries the file's own name, so an overwritten or swapped file shows up in
        // the check below.
        case tipo::arquivo: teste::escreverArquivo(p, "original " + nome); break;
        case tipo::pasta: fs::create_directory(p); break;
        case tipo::link: fs::create_symlink(t / "alvo", p); break;
        // "nada" is never created by the test: if it exists afterwards, the reservation wrote
        // through the link.
        case tipo::linkQuebrado: fs::create_symlink(t / "nada", p); break;
      }
      antes.insert(p);
    }
    const auto r = reservarDownload(pasta, c.sugerido);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, pasta / c.esperado);
    // symlink_status does not follow links, so a link to a regular file would not pass as the new
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*r)));
    // The reservation leaves an empty file on disk, which holds the name until the content
    // arrives.
    EXPECT_EQ(fs::file_size(*r), 0u);
    for (const auto& [nome, qual] : c.existentes) {
      if (qual == tipo::arquivo) {
        EXPECT_EQ(teste::lerArquivo(pasta / nome), "original " + nome);
      } else if (qual == tipo::link) {
        EXPECT_TRUE(fs::is_symlink(pasta / nome));
      }
    }
    EXPECT_EQ(teste::lerArquivo(t / "alvo"), "alvo do link");
    EXPECT_FALSE(fs::exists(t / "nada"));
    // Listing the whole folder catches what the checks by name cannot: leftover extra files, or an
    // existing entry removed.
    std::set<fs::path> depois;
    for (const auto& e : fs::directory_iterator(pasta)) depois.insert(e.path());
    antes.insert(*r);
    EXPECT_EQ(depois, antes);  // one new entry, nothing gone
  }
}

TEST(ReservarDownload, CriaAPastaQueFaltaEFalhaComTextoClaro) {
  teste::pastaTemporaria t;
  // Neither "casa" nor "Downloads" exists yet, so both levels have to be created.
  const auto r = reservarDownload(t / "casa" / "Downloads", "a.txt");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, t / "casa" / "Downloads" / "a.txt");

  // A regular file where the folder should be must give an error and keep its content.
  teste::escreverArquivo(t / "arquivo-no-lugar", "meu");
  const auto e = reservarDownload(t / "arquivo-no-lugar", "a.txt");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "erro ao criar " + (t / "arquivo-no-lugar").string() + ": parte do caminho não é uma pasta");
  EXPECT_EQ(teste::lerArquivo(t / "arquivo-no-lugar"), "meu");

  if (!teste::somosRoot()) return;  // below: a folder the unprivileged user may not write
  // Mode 0555 lets others enter the folder but not create in it. The temporary folder itself is
  // opened to all, so that the other user can reach "fechada" and the error is about creating the
  // file there.
  fs::create_directory(t / "fechada");
  ::chmod((t / "fechada").c_str(), 0555);
  ::chmod(t.caminho().c_str(), 0777);
  // Root passes over permission bits, so the attempt runs as another user. The outcome comes back
  // as a number: 0 only if the reservation failed with exactly this text, 1 otherwise.
  const int status = teste::comoNinguem([&] {
    const auto n = reservarDownload(t / "fechada", "a.txt");
    return !n && n.error() == "erro ao criar " + (t / "fechada" / "a.txt").string() + ": permissão negada" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brasaforte
