// Command lines by the standard Windows rules, the PATH + PATHEXT search, CreateProcessW with its
// working folder and null streams, and the link opener, on real processes under Wine.
#include <windows.h>
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "abrir_navegador.hpp"
#include "apoio_win32.hpp"
#include "caminhos.hpp"
#include "linha_comando.hpp"
#include "processo.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Checks quoting, program search and process start by their effects: quoted text is split back by
// Windows's own parser, searches run over files in temporary folders, and a started process
// reports what it received. For that report the test executable launches itself, filtered to
// FilhoProcesso. This variable links the two: it carries the record file's path to the child, and
// without it the child's test skips.
constexpr const wchar_t* varRegistro = L"BRASAFORTE_TESTE_REGISTRO";

// Index 0 is the program name, which Windows parses by rules of its own, so only what follows is
// returned. The pointers and their strings share one allocation, so a single LocalFree releases
// them once they are copied.
std::vector<std::string> dividir(const std::string& linha) {
  int n = 0;
  wchar_t** lista = CommandLineToArgvW(largo(linha).c_str(), &n);
  std::vector<std::string> r;
  for (int i = 1; i < n; ++i) r.push_back(estreito(lista[i]));
  LocalFree(lista);
  return r;
}

TEST(LinhaDeComando, QuotesByTheStandardRulesAndSplitsBackTheSame) {
  // Backslashes are doubled only before a quote. A backslash and a quote inside an argument become
  // three backslashes and a quote, while the one in "barra\no meio" stays single. A final
  // backslash is doubled only when the argument gets quoted, since the closing quote then follows
  // it. An empty argument needs its pair of quotes or it would vanish.
  const struct {
    std::string argumento;
    std::string citado;
  } casos[] = {
      {"https://exemplo.com/a", "https://exemplo.com/a"},
      {"url.dll,FileProtocolHandler", "url.dll,FileProtocolHandler"},
      {"com espaço", "\"com espaço\""},
      {"com\ttab", "\"com\ttab\""},
      {"aspas\"dentro", "aspas\\\"dentro"},
      {"https://x/?q=\"a b\"", "\"https://x/?q=\\\"a b\\\"\""},
      {"barra\\no meio", "\"barra\\no meio\""},
      {"barra\\\"antes", "barra\\\\\\\"antes"},
      {"fim com barra\\", "\"fim com barra\\\\\""},
      {"semespaco\\", "semespaco\\"},
      {"", "\"\""},
      {"João", "João"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumento);
    EXPECT_EQ(citarArgumento(c.argumento), c.citado);
    // The trailing "depois" exposes a quote left open, which would swallow it into the argument
    // before.
    EXPECT_EQ(dividir(linhaDeComando("C:\\Program Files\\x.exe", {c.argumento, "depois"})),
              (std::vector<std::string>{c.argumento, "depois"}));
  }
}

class PathWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* p : {&a, &b}) std::filesystem::create_directories(*p);
    original = variavel(L"PATH");
    originalExt = variavel(L"PATHEXT");
  }
  // The environment belongs to the whole process, so later tests would inherit these changes. A
  // PATHEXT that was absent or empty goes back as absent.
  void TearDown() override {
    SetEnvironmentVariableW(L"PATH", original.c_str());
    SetEnvironmentVariableW(L"PATHEXT", originalExt.empty() ? nullptr : originalExt.c_str());
  }
  static std::wstring variavel(const wchar_t* nome) {
    // Windows limits a variable to 32767 characters, so any value fits.
    wchar_t v[32768];
    const DWORD n = GetEnvironmentVariableW(nome, v, 32768);
    return n ? std::wstring(v, n) : std::wstring();
  }
  teste::pastaTemporaria pasta;
  std::filesystem::path a = pasta / L"a", b = pasta / L"b com espaço";
  std::wstring original, originalExt;
};

TEST_F(PathWin32, FindsThroughPathAndPathextNeverInTheCurrentFolder) {
  teste::escreverArquivo(b / L"abridor.CMD", "");
  teste::escreverArquivo(b / L"abridor.EXE", "");
  teste::escreverArquivo(a / L"abridor.txt", "");
  SetEnvironmentVariableW(L"PATHEXT", L".COM;.EXE;.BAT;.CMD");
  // Ahead of the match stand a relative entry, an empty one and a folder whose only abridor is a
  // .txt, not in PATHEXT. The last entry is in quotes, which must be stripped before it is used as
  // a folder.
  SetEnvironmentVariableW(L"PATH", (L"relativa;;" + a.native() + L";\"" + b.native() + L"\"").c_str());
  auto r = acharNoPath("abridor");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, b / L"abridor.EXE");  // PATHEXT's order, within the first folder that has one

  // Only in the current folder (and in a relative entry): refused.
  SetCurrentDirectoryW(a.c_str());
  teste::escreverArquivo(a / L"local.exe", "");
  std::filesystem::create_directories(a / L"relativa");
  teste::escreverArquivo(a / L"relativa" / L"local.exe", "");
  // With a as the current folder, both "." and "relativa" would lead to a real local.exe, so
  // finding it would mean a relative entry was followed.
  SetEnvironmentVariableW(L"PATH", (L".;relativa;" + b.native()).c_str());
  auto local = acharNoPath("local");
  ASSERT_FALSE(local);
  EXPECT_THAT(local.error(), HasSubstr("não foi encontrado no PATH"));
  // Windows does not remove a folder that is a process's current one, so the test steps out of the
  // temporary tree.
  SetCurrentDirectoryW(pasta.caminho().parent_path().c_str());
  EXPECT_FALSE(acharNoPath("..\\abridor"));
}

TEST(FilhoProcesso, RecordsWhatItGot) {
  wchar_t registro[MAX_PATH * 4];
  if (!GetEnvironmentVariableW(varRegistro, registro, MAX_PATH * 4)) GTEST_SKIP() << "only run as another test's child";
  std::string s;
  wchar_t pasta[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, pasta);
  s += estreito(pasta) + "\n";
  // The NUL device reports itself as a character device; an inherited file or pipe would be
  // recorded as "outro".
  for (DWORD qual : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    s += GetFileType(GetStdHandle(qual)) == FILE_TYPE_CHAR ? "nulo\n" : "outro\n";
  int n = 0;
  wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &n);
  // Skips the program name and the --gtest_filter argument. The brackets make an empty argument
  // visible, as "[]".
  for (int i = 2; i < n; ++i) s += "[" + estreito(lista[i]) + "]\n";
  LocalFree(lista);
  teste::escreverArquivo(registro, s);
}

TEST(ProcessoWin32, StartsWithItsFolderNullStreamsAndEveryArgumentWhole) {
  teste::pastaTemporaria pasta;
  const auto registro = pasta / L"registro.txt";
  // Must be set before the start, for the child to inherit it, and cleared after, or FilhoProcesso
  // would no longer skip if it ran later in this process.
  SetEnvironmentVariableW(varRegistro, registro.c_str());
  auto r = iniciarProcesso(exeAtual(), {"--gtest_filter=FilhoProcesso.*", "João tem espaço", "aspas\"dentro", "barra\\", ""},
                           pasta.caminho());
  SetEnvironmentVariableW(varRegistro, nullptr);
  ASSERT_TRUE(r) << r.error();
  // The child writes its record on its own time, so an empty read means not yet; the wait ends
  // after about 30 s.
  for (int i = 0; i < 300 && teste::lerArquivo(registro).empty(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(teste::lerArquivo(registro), utf8DoCaminho(pasta.caminho()) +
                                             "\nnulo\nnulo\nnulo\n[João tem espaço]\n[aspas\"dentro]\n[barra\\]\n[]\n");

  auto ruim = iniciarProcesso(pasta / L"nao-existe.exe", {}, {});
  ASSERT_FALSE(ruim);
  EXPECT_THAT(ruim.error(), HasSubstr("nao-existe.exe"));
  EXPECT_FALSE(iniciarProcesso(L"relativo.exe", {}, {}));
}

// Under Wine, `rundll32 url.dll,FileProtocolHandler` ends in the Linux xdg-open: com_site.sh puts a
// recording one first in PATH and names its record in BRASAFORTE_XDG_REGISTRO.
TEST(AbrirNavegadorWin32, HandsTheLinkWholeToTheShellsHandler) {
  wchar_t registro[MAX_PATH * 4];
  if (!GetEnvironmentVariableW(L"BRASAFORTE_XDG_REGISTRO", registro, MAX_PATH * 4))
    GTEST_SKIP() << "needs the recording xdg-open of com_site.sh";
  EXPECT_EQ(abrirNavegador("ftp://exemplo.com/").error(), "link inválido");
  // The scheme is matched case-sensitively: capital letters are refused like another scheme.
  EXPECT_EQ(abrirNavegador("HTTPS://exemplo.com/").error(), "link inválido");
  const std::string url = "https://exemplo.com/a b?q=\"x\"&r=1";
  auto r = abrirNavegador(url);
  ASSERT_TRUE(r) << r.error();
  for (int i = 0; i < 300 && teste::lerArquivo(registro).empty(); ++i) std::this_thread::sleep_for(100ms);
  // Wine's shell handler escapes the space and the quotes before it calls xdg-open; the link must
  // otherwise arrive whole, in one argument.
  std::string lido = teste::lerArquivo(registro);
  // Both escapes are three characters long, hence the fixed 3. Searching again from the same
  // position is enough, as the single character put there cannot begin another escape.
  for (const auto& [de, para] : {std::pair{"%20", " "}, std::pair{"%22", "\""}})
    for (auto i = lido.find(de); i != std::string::npos; i = lido.find(de, i)) lido.replace(i, 3, para);
  EXPECT_EQ(lido, url + "\n");
}

}  // namespace
}  // namespace brasaforte
