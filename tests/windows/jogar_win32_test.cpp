// The play action of the Windows launcher against the Linux stand-in site (com_site.sh), with the real
// play URL through the site's proxy: the statuses that start the game and those that mean maintenance,
// a site that never answers, and a game that cannot be started. The "game" is a copy of
// sucessor_win32.exe in a temporary folder, which records where and with what it was started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "apoio_win32.hpp"
#include "app.hpp"
#include "caminhos.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string textoConexao = "Não foi possível falar com o servidor agora. Verifique sua internet e tente de novo.";
const std::string textoManutencao = "O jogo está em manutenção. Tente de novo em alguns minutos.";

std::wstring variavel(const wchar_t* nome) {
  wchar_t v[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(nome, v, MAX_PATH * 4);
  return n && n < MAX_PATH * 4 ? std::wstring(v, n) : std::wstring();
}

class JogarWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = variavel(L"BRASAFORTE_SITE_PASTA");
    if (site_.empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
    teste::escreverArquivo(jogo_.exe, teste::lerArquivo(caminhoUtf8(BRASAFORTE_SUCESSOR)));
    fs::create_directories(site_ / L"jogar");
    fs::create_directories(site_ / L"manutencao");
    teste::escreverArquivo(site_ / L"jogar" / L"index.html", "<html></html>");
    SetEnvironmentVariableW(L"BRASAFORTE_TESTE_MARCA", marca_.c_str());
    SetEnvironmentVariableW(L"BRASAFORTE_TESTE_SUCESSOR", L"sai");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"BRASAFORTE_TESTE_MARCA", nullptr);
    SetEnvironmentVariableW(L"BRASAFORTE_TESTE_SUCESSOR", nullptr);
    if (!site_.empty()) fs::remove(site_ / L"jogar" / L"index.html.resposta");
  }

  // The answer of the play page (a stand-in .resposta file), "" for its plain file.
  void responder(const std::string& resposta) {
    const auto p = site_ / L"jogar" / L"index.html.resposta";
    if (resposta.empty()) fs::remove(p);
    else teste::escreverArquivo(p, resposta);
  }

  // What the game recorded: its working folder and arguments, once it has run; "" when it never did.
  std::string jogoIniciado(std::chrono::milliseconds espera = 30s) {
    for (auto fim = std::chrono::steady_clock::now() + espera; std::chrono::steady_clock::now() < fim;
         std::this_thread::sleep_for(100ms)) {
      const std::string m = teste::lerArquivo(marca_);
      if (m.empty()) continue;
      fs::remove(marca_);
      return m.substr(m.find('\n') + 1);
    }
    return "";
  }

  fs::path site_;
  teste::pastaTemporaria pasta_;
  fs::path marca_ = pasta_ / L"marca.txt";
  app jogo_ = [this] {
    app a;
    a.exe = pasta_ / L"Jogo Brasaforte.exe";
    return a;
  }();
};

TEST_F(JogarWin32, StartsTheGameInItsFolderWhenTheSiteAnswersBelow500) {
  const std::string esperado = utf8DoCaminho(pasta_.caminho()) + "\n[--jogar]\n";
  const struct {
    const char* nome;
    std::string resposta;
  } casos[] = {{"200", ""}, {"404", "404\n\nnada"}, {"403", "403\n\n"}, {"redirecionado para 200", "302\nLocation: /manutencao/\n\n"}};
  teste::escreverArquivo(site_ / L"manutencao" / L"index.html", "ok");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    responder(c.resposta);
    EXPECT_EQ(jogo_.jogar(), "");
    EXPECT_EQ(jogoIniciado(), esperado);
  }
}

TEST_F(JogarWin32, MaintenanceFrom500UpStartsNothing) {
  teste::escreverArquivo(site_ / L"manutencao" / L"index.html.resposta", "500\n\n");
  const struct {
    const char* nome;
    std::string resposta;
  } casos[] = {{"503", "503\n\nmanutenção"}, {"500", "500\n\n"}, {"599", "599\n\n"},
               {"redirecionado para 500", "302\nLocation: /manutencao/\n\n"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    responder(c.resposta);
    EXPECT_EQ(jogo_.jogar(), textoManutencao);
  }
  fs::remove(site_ / L"manutencao" / L"index.html.resposta");
  EXPECT_EQ(jogoIniciado(1s), "");
}

// The site takes the request and never answers: the client's limit ends it, and the player reads the
// connection text.
TEST_F(JogarWin32, ASiteThatNeverAnswersGivesTheConnectionText) {
  jogo_.http = jogo_.http.comLimite(1500ms);
  responder("pendente\n");
  EXPECT_EQ(jogo_.jogar(), textoConexao);
  EXPECT_EQ(jogoIniciado(1s), "");
}

TEST_F(JogarWin32, AGameThatCannotStartIsReported) {
  jogo_.exe = pasta_ / L"nao-existe.exe";
  const std::string texto = jogo_.jogar();
  EXPECT_THAT(texto, ::testing::StartsWith("Não foi possível abrir o jogo: "));
  EXPECT_THAT(texto, ::testing::HasSubstr("nao-existe.exe"));
}

}  // namespace
}  // namespace brasaforte
