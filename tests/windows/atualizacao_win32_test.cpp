// The update job of the Windows launcher under Wine, against the Linux stand-in site (com_site.sh): a
// release that is no Windows GUI program is refused before the swap; one that ends at once, or never
// confirms its start, is ended and the previous executable put back; a release that confirms stays
// installed; and killing the old launcher while it waits leaves a whole, runnable program at its path.
// The job runs in this test process (or, for the kill, in a child of it) on a copy of the launcher in a
// temporary folder; the new launcher is sucessor_win32.exe, told what to do through the environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "apoio/mesmo_conteudo.hpp"
#include "apoio/programas_falsos.hpp"
#include "apoio_win32.hpp"
#include "app.hpp"
#include "caminhos.hpp"
#include "lancamentos.hpp"
#include "sha256.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* varModo = L"BRASAFORTE_TESTE_SUCESSOR";
constexpr const wchar_t* varMarca = L"BRASAFORTE_TESTE_MARCA";
constexpr const wchar_t* varExe = L"BRASAFORTE_TESTE_EXE";  // the child job's launcher copy

std::wstring variavel(const wchar_t* nome) {
  wchar_t v[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(nome, v, MAX_PATH * 4);
  return n && n < MAX_PATH * 4 ? std::wstring(v, n) : std::wstring();
}

fs::path pastaSite() { return variavel(L"BRASAFORTE_SITE_PASTA"); }

struct fechaHandle {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using handle = std::unique_ptr<void, fechaHandle>;

// The running state of the successor, from its mark: its process id and whether it had a channel.
struct marca {
  DWORD pid = 0;
  std::string modo, canal;
};
std::optional<marca> lerMarca(const fs::path& p) {
  std::istringstream s(teste::lerArquivo(p));
  marca m;
  if (!(s >> m.pid >> m.modo >> m.canal)) return std::nullopt;
  return m;
}

bool rodando(DWORD pid) {
  handle h(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return h && WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

void encerrar(DWORD pid) {
  handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!h) return;
  TerminateProcess(h.get(), 1);
  WaitForSingleObject(h.get(), 10000);
}

// Runs `exe` as the player would start it, `modo` in its environment; its exit status.
std::optional<DWORD> rodarAteOFim(const fs::path& exe, const wchar_t* modo) {
  SetEnvironmentVariableW(varModo, modo);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + exe.native() + L"\"";
  const BOOL ok = CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(varModo, nullptr);
  if (!ok) return std::nullopt;
  CloseHandle(pi.hThread);
  handle p(pi.hProcess);
  if (WaitForSingleObject(p.get(), 60000) != WAIT_OBJECT_0) return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(p.get(), &status);
  return status;
}

class AtualizacaoWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pastaSite().empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
    antigo_ = teste::lerArquivo(caminhoUtf8(BRASAFORTE_EXE));
    ASSERT_FALSE(antigo_.empty());
    teste::escreverArquivo(exe_, antigo_);
    fs::create_directories(dados_);
    SetEnvironmentVariableW(varMarca, marca_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(varMarca, nullptr);
    SetEnvironmentVariableW(varModo, nullptr);
    if (auto m = lerMarca(marca_)) encerrar(m->pid);
  }

  void publicar(const std::string& release) {
    release_ = release;
    fs::create_directories(pastaSite() / L"downloads");
    fs::create_directories(pastaSite() / L"launcher");
    teste::escreverArquivo(pastaSite() / L"downloads" / L"novo.exe", release);
    teste::escreverArquivo(pastaSite() / L"launcher" / L"versao.json",
                           R"({"versao":"1.0.2","url":"https://)" + std::string(dominioOficial) +
                               R"(/downloads/novo.exe","sha256":")" + sha256Hex(release) + "\"}");
  }

  std::string sha256Hex(const std::string& bytes) {
    const auto p = pasta_ / L"digesto.bin";
    teste::escreverArquivo(p, bytes);
    auto d = sha256Arquivo(p);
    return d ? *d : std::string();
  }

  // Runs the job in this process, as the launcher's page would start it.
  void atualizar(const wchar_t* modo) {
    SetEnvironmentVariableW(varModo, modo);
    app a;
    a.exe = exe_;
    a.dataDir = dados_;
    a.atualizar();
    SetEnvironmentVariableW(varModo, nullptr);
  }

  fs::path comSufixo(const wchar_t* sufixo) const { return fs::path(exe_.native() + sufixo); }
  bool recusada() const { return jaRecusado(dados_, {"1.0.2", const_cast<AtualizacaoWin32*>(this)->sha256Hex(release_)}); }

  // Refused or undone: the previous launcher at its path, nothing of the update beside it, the release
  // in the record.
  void conferirDesfeita() {
    EXPECT_TRUE(teste::mesmoConteudo(exe_, antigo_));
    EXPECT_FALSE(fs::exists(comSufixo(L".new")));
    EXPECT_FALSE(fs::exists(comSufixo(L".old")));
    EXPECT_TRUE(recusada());
  }

  teste::pastaTemporaria pasta_;
  fs::path exe_ = pasta_ / L"Brasaforte.exe";
  fs::path dados_ = pasta_ / L"dados";
  fs::path marca_ = pasta_ / L"marca.txt";
  std::string antigo_, release_;
};

TEST_F(AtualizacaoWin32, AProgramOfAnotherPlatformIsNeverSwappedIn) {
  publicar(teste::lerArquivo(L"Z:\\bin\\true"));  // a real Linux x86-64 program
  ASSERT_FALSE(release_.empty());
  atualizar(L"confirma");
  conferirDesfeita();
  EXPECT_FALSE(lerMarca(marca_)) << "nothing was started";
}

// A download cut short keeps its headers whole: its sections lie past its end, and the system could not
// map it. It is refused before the swap.
TEST_F(AtualizacaoWin32, ATruncatedReleaseIsNeverSwappedIn) {
  const auto inteiro = teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR));
  ASSERT_GT(inteiro.size(), 64u * 1024);
  publicar(inteiro.substr(0, inteiro.size() / 2));
  atualizar(L"confirma");
  conferirDesfeita();
  EXPECT_FALSE(lerMarca(marca_)) << "nothing was started";
}

// Headers the format check accepts but the system will not start (no image size, no alignment): the
// start fails, and the swap is undone as for a release that never comes up.
TEST_F(AtualizacaoWin32, AReleaseThatCannotBeStartedIsUndone) {
  publicar(teste::programaPe());
  atualizar(L"confirma");
  conferirDesfeita();
  EXPECT_FALSE(lerMarca(marca_));
}

TEST_F(AtualizacaoWin32, AReleaseThatEndsAtOnceIsUndone) {
  publicar(teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR)));
  atualizar(L"sai");
  const auto m = lerMarca(marca_);
  ASSERT_TRUE(m) << "the new launcher never started";
  EXPECT_EQ(m->canal, "canal");
  conferirDesfeita();
}

// It stays silent: after the 30 s wait it is ended, and the previous executable is back.
TEST_F(AtualizacaoWin32, AReleaseThatNeverConfirmsIsEndedAndUndone) {
  publicar(teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR)));
  atualizar(L"mudo");
  const auto m = lerMarca(marca_);
  ASSERT_TRUE(m) << "the new launcher never started";
  EXPECT_FALSE(rodando(m->pid)) << "the silent launcher still runs";
  conferirDesfeita();
}

TEST_F(AtualizacaoWin32, AReleaseThatConfirmsStaysInstalled) {
  publicar(teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR)));
  atualizar(L"confirma");
  const auto m = lerMarca(marca_);
  ASSERT_TRUE(m) << "the new launcher never started";
  EXPECT_EQ(m->canal, "canal");
  EXPECT_TRUE(teste::mesmoConteudo(exe_, release_));
  EXPECT_TRUE(teste::mesmoConteudo(comSufixo(L".old"), antigo_));
  EXPECT_FALSE(fs::exists(comSufixo(L".new")));
  EXPECT_FALSE(recusada());
}

// The job of a launcher that another test starts and kills (below).
TEST(FilhoAtualizacaoWin32, RunsTheUpdateJob) {
  const std::wstring exe = variavel(varExe);
  if (exe.empty()) GTEST_SKIP() << "only run as another test's child";
  app a;
  a.exe = exe;
  a.dataDir = fs::path(exe).parent_path() / L"dados";
  a.atualizar();
}

TEST_F(AtualizacaoWin32, KillingTheOldLauncherWhileItWaitsLeavesARunnableProgram) {
  publicar(teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR)));
  SetEnvironmentVariableW(varExe, exe_.c_str());
  SetEnvironmentVariableW(varModo, L"mudo");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + exeAtual().native() + L"\" --gtest_filter=FilhoAtualizacaoWin32.*";
  const BOOL ok =
      CreateProcessW(exeAtual().c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(varExe, nullptr);
  SetEnvironmentVariableW(varModo, nullptr);
  ASSERT_TRUE(ok) << GetLastError();
  CloseHandle(pi.hThread);
  handle velho(pi.hProcess);

  std::optional<marca> m;
  for (int i = 0; i < 600 && !(m = lerMarca(marca_)); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(m) << "the new launcher never started";
  EXPECT_EQ(WaitForSingleObject(velho.get(), 0), WAIT_TIMEOUT) << "the old launcher did not wait";
  TerminateProcess(velho.get(), 9);
  WaitForSingleObject(velho.get(), 30000);

  // The path holds the new program, whole, and it runs.
  EXPECT_TRUE(teste::mesmoConteudo(exe_, release_));
  encerrar(m->pid);
  EXPECT_EQ(rodarAteOFim(exe_, L"sai"), std::optional<DWORD>(3));
}

}  // namespace
}  // namespace brasaforte
