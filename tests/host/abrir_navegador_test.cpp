// The link opener with a fake xdg-open: which links pass, how the link reaches the opener, and that
// an opener in the current folder is never run.
#include "abrir_navegador.hpp"

#include <gtest/gtest.h>

#include "apoio/processos_linux.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

class AbrirNavegador : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(t / "bin");
    teste::escreverScript(t / "bin" / "xdg-open", teste::scriptQueRegistra(registro));
  }
  teste::pastaTemporaria t;
  fs::path registro = t / "registro";
};

TEST_F(AbrirNavegador, HandsTheLinkToXdgOpenAsOneUnchangedArgument) {
  teste::variavelTemporaria path("PATH", (t / "bin").c_str());
  for (const char* url : {"https://brasaforte.com.br/wiki/",
                          "http://exemplo.com/a b\"c'd$(touch /tmp/nao);e`id`&f|g>h\\i\tj*?~",
                          "https://x/--help"}) {
    SCOPED_TRACE(url);
    fs::remove(registro);
    auto r = abrirNavegador(url);
    ASSERT_TRUE(r) << r.error();
    auto visto = teste::esperarRegistro(registro);
    ASSERT_TRUE(visto);
    ASSERT_EQ(visto->size(), 2u);
    EXPECT_EQ((*visto)[1], url);
  }
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

TEST_F(AbrirNavegador, RefusesLinksWithoutAnExactLowerCaseHttpPrefix) {
  teste::variavelTemporaria path("PATH", (t / "bin").c_str());
  for (const char* url : {"ftp://brasaforte.com.br/", "HTTPS://brasaforte.com.br/", "Http://x/", "https:/x",
                          "file:///etc/passwd", "javascript:alert(1)", "", " https://x/", "httpsx://y/"}) {
    SCOPED_TRACE(url);
    auto r = abrirNavegador(url);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "link inválido");
  }
  EXPECT_FALSE(fs::exists(registro));
}

TEST_F(AbrirNavegador, NeverRunsAnOpenerFoundOnlyInTheCurrentFolder) {
  // The fake opener sits in the current folder and in a relative folder; only they are on PATH.
  const auto antes = fs::current_path();
  fs::current_path(t / "bin");
  for (const char* path : {".", "", ":", "bin", "./", ".:"}) {
    SCOPED_TRACE(path);
    teste::variavelTemporaria p("PATH", path);
    auto r = abrirNavegador("https://brasaforte.com.br/");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "xdg-open não foi encontrado no PATH");
  }
  fs::current_path(t.caminho());
  {
    teste::variavelTemporaria p("PATH", "bin");
    EXPECT_FALSE(abrirNavegador("https://brasaforte.com.br/"));
  }
  fs::current_path(antes);
  EXPECT_FALSE(teste::esperarRegistro(registro, std::chrono::milliseconds(300)));
}

TEST_F(AbrirNavegador, ReturnsTheStartError) {
  // Found on PATH (an executable file), but the system cannot run it: its interpreter is missing.
  fs::create_directory(t / "quebrado");
  teste::escreverArquivo(t / "quebrado" / "xdg-open", "#!/nao/existe/interpretador\n", 0750);
  teste::variavelTemporaria p("PATH", (t / "quebrado").c_str());
  auto r = abrirNavegador("https://brasaforte.com.br/");
  ASSERT_FALSE(r);
  // The kernel reports the missing interpreter as a missing file.
  EXPECT_EQ(r.error(), "arquivo não encontrado: " + (t / "quebrado" / "xdg-open").string());
}

}  // namespace
}  // namespace brasaforte
