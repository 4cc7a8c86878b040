// The Win32 file backend and the swap, on real files in a folder named "João-…": one writer at a time
// on `.new`, links never followed, and the swap that renames the running executable, and undoes its
// first rename when the second one fails.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "apoio_win32.hpp"
#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "caminhos.hpp"

namespace brasaforte {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr const wchar_t* varEspera = L"BRASAFORTE_TESTE_ESPERA";

// Run as a child: stays alive (running from its copy of this executable) until the file named by the
// variable exists.
TEST(FilhoWin32, WaitsUntilReleased) {
  wchar_t arquivo[MAX_PATH * 4];
  if (!GetEnvironmentVariableW(varEspera, arquivo, MAX_PATH * 4)) GTEST_SKIP() << "only run as another test's child";
  for (int i = 0; i < 600 && GetFileAttributesW(arquivo) == INVALID_FILE_ATTRIBUTES; ++i) std::this_thread::sleep_for(100ms);
}

resultado<arquivo> novoCom(const std::filesystem::path& p, const std::string& conteudo) {
  auto a = criarTravado(p);
  if (!a) return a;
  if (auto e = a->escrever(conteudo); !e) return falha(e.error());
  return a;
}

TEST(ArquivosWin32, OneWriterAtATimeOnTheNewFile) {
  teste::pastaTemporaria pasta;
  const auto novo = pasta / L"Brasaforte.exe.new";
  teste::escreverArquivo(novo, "resto de um download antigo");
  {
    auto primeiro = criarTravado(novo);
    ASSERT_TRUE(primeiro) << primeiro.error();
    EXPECT_EQ(teste::lerArquivo(novo), "");  // the stale file went; this one is new and empty
    auto segundo = criarTravado(novo);
    ASSERT_FALSE(segundo);
    EXPECT_EQ(segundo.error(), mensagemOcupado);
    auto leitor = abrirTravado(novo);
    ASSERT_FALSE(leitor);
    EXPECT_EQ(leitor.error(), mensagemOcupado);
    ASSERT_TRUE(primeiro->escrever("primeiro"));
  }
  auto depois = criarTravado(novo);
  ASSERT_TRUE(depois) << depois.error();
  EXPECT_EQ(teste::lerArquivo(novo), "");
}

TEST(ArquivosWin32, NeverWritesThroughALinkPlantedAtTheNewFile) {
  teste::pastaTemporaria pasta;
  const auto alvo = pasta / L"importante.txt", novo = pasta / L"Brasaforte.exe.new";
  teste::escreverArquivo(alvo, "não mexa");
  if (!CreateSymbolicLinkW(novo.c_str(), alvo.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "symbolic links cannot be made here (" << GetLastError() << ")";
  auto a = novoCom(novo, "download");
  ASSERT_TRUE(a) << a.error();
  EXPECT_TRUE(a->aindaNoLugar());
  EXPECT_EQ(teste::lerArquivo(alvo), "não mexa");
  EXPECT_FALSE(GetFileAttributesW(novo.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  // freeing `.old` removes a link as a name, never its target
  const auto velho = pasta / L"Brasaforte.exe.old";
  ASSERT_TRUE(CreateSymbolicLinkW(velho.c_str(), alvo.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
  ASSERT_TRUE(liberar(velho));
  EXPECT_EQ(GetFileAttributesW(velho.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(teste::lerArquivo(alvo), "não mexa");
}

TEST(TrocaWin32, RenamesTheRunningExecutableAsideAndPutsTheNewOneInItsPlace) {
  teste::pastaTemporaria pasta;
  const auto exe = pasta / L"Brasaforte.exe", velho = pasta / L"Brasaforte.exe.old";
  const auto liberado = pasta / L"pode-sair";
  ASSERT_TRUE(CopyFileW(exeAtual().c_str(), exe.c_str(), TRUE));
  std::wstring linha = L"\"" + exe.native() + L"\" --gtest_filter=FilhoWin32.*";
  SetEnvironmentVariableW(varEspera, liberado.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL iniciou = CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                      pasta.caminho().c_str(), &si, &pi);
  SetEnvironmentVariableW(varEspera, nullptr);
  ASSERT_TRUE(iniciou) << GetLastError();
  CloseHandle(pi.hThread);
  std::this_thread::sleep_for(500ms);  // let it map its image

  auto novo = novoCom(pasta / L"Brasaforte.exe.new", "o launcher novo");
  ASSERT_TRUE(novo) << novo.error();
  auto r = substituirExe(exe, std::move(*novo));
  EXPECT_TRUE(r) << (r ? "" : r.error());
  EXPECT_EQ(teste::lerArquivo(exe), "o launcher novo");
  EXPECT_EQ(GetFileAttributesW((pasta / L"Brasaforte.exe.new").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(std::filesystem::file_size(velho), std::filesystem::file_size(exeAtual()));
  // The previous executable still runs from `.old`: it cannot be deleted yet; start-up tries again.
  EXPECT_FALSE(liberar(velho));

  teste::escreverArquivo(liberado, "");
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(liberar(velho));
}

TEST(TrocaWin32, FailedFirstRenameDeletesTheDownloadAndTouchesNothingElse) {
  teste::pastaTemporaria pasta;
  const auto exe = pasta / L"sumiu.exe", novo = pasta / L"sumiu.exe.new";
  auto n = novoCom(novo, "novo");
  ASSERT_TRUE(n) << n.error();
  auto r = substituirExe(exe, std::move(*n));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("renomear"));
  EXPECT_EQ(GetFileAttributesW(novo.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((pasta / L"sumiu.exe.old").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The executable is set aside, but the download cannot take its name (another program holds `.new`
// without letting it be renamed, as a virus scanner may): the previous executable goes back to its
// name, and `.new` stays for a later try.
TEST(TrocaWin32, FailedSecondRenamePutsThePreviousExecutableBackAndKeepsTheDownload) {
  teste::pastaTemporaria pasta;
  const auto exe = pasta / L"Brasaforte.exe", novo = pasta / L"Brasaforte.exe.new";
  teste::escreverArquivo(exe, "o launcher atual");
  auto n = novoCom(novo, "o launcher novo");
  ASSERT_TRUE(n) << n.error();
  HANDLE leitor = CreateFileW(novo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(leitor, INVALID_HANDLE_VALUE) << GetLastError();
  auto r = substituirExe(exe, std::move(*n));
  CloseHandle(leitor);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("renomear"));
  EXPECT_EQ(teste::lerArquivo(exe), "o launcher atual");
  EXPECT_EQ(teste::lerArquivo(novo), "o launcher novo");
  EXPECT_EQ(GetFileAttributesW((pasta / L"Brasaforte.exe.old").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(TrocaWin32, InstallsOnlyTheFileTheDownloadHolds) {
  teste::pastaTemporaria pasta;
  const auto exe = pasta / L"Brasaforte.exe", novo = pasta / L"Brasaforte.exe.new";
  teste::escreverArquivo(exe, "o launcher atual");
  auto n = novoCom(novo, "verificado");
  ASSERT_TRUE(n) << n.error();
  // Another file takes the download's name before the swap.
  ASSERT_TRUE(MoveFileExW(novo.c_str(), (pasta / L"guardado").c_str(), 0));
  teste::escreverArquivo(novo, "plantado");
  auto r = substituirExe(exe, std::move(*n));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("trocado por outro"));
  EXPECT_EQ(teste::lerArquivo(exe), "o launcher atual");
}

}  // namespace
}  // namespace brasaforte
