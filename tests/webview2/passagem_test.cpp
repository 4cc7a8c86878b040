// The profile folder as the runtime's browser holds it: a process whose browser runs on a folder makes a
// second process with other options fail to start there (ERROR_INVALID_STATE), which the game window
// tells the player about; the window hands the folder over (its browser exits) and takes it back with
// its page. Against the stand-in runtime's folder-holder rule, with the real Brasaforte.exe as the
// second process.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "porta_fechada.hpp"
#include "janela.hpp"
#include "sistema/texto_win32.hpp"

namespace {

using namespace teste;
using json = nlohmann::json;
using brasaforte::janela;

std::filesystem::path exe() { return caminhoWine(BRASAFORTE_EXE); }

// Reads the first error box titled "Brasaforte" of another process and presses its OK button, on a
// thread of its own; `texto()` is what it read (empty: none appeared).
class leitorCaixa {
 public:
  leitorCaixa()
      : t_([this] {
          for (int i = 0; i < 600 && !parar_; ++i) {
            if (HWND caixa = FindWindowW(L"#32770", L"Brasaforte")) {
              wchar_t texto[4096] = {};
              SendDlgItemMessageW(caixa, 0xFFFF, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(texto));
              texto_ = brasaforte::estreito(texto);
              if (HWND botao = GetDlgItem(caixa, IDOK)) SendMessageW(botao, BM_CLICK, 0, 0);
              for (int j = 0; j < 50 && IsWindow(caixa); ++j) {
                PostMessageW(caixa, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                Sleep(100);
              }
              return;
            }
            Sleep(100);
          }
        }) {}
  ~leitorCaixa() {
    parar_ = true;
    if (t_.joinable()) t_.join();
  }
  // Waits for the thread, which has read a box by the time the launcher that showed it has ended.
  std::string texto() {
    if (t_.joinable()) t_.join();
    return texto_;
  }

 private:
  std::atomic<bool> parar_{false};
  std::string texto_;
  std::thread t_;
};

// A window of either mode whose options differ from a browser still running on its folder: the player is
// told what to do, instead of a window that vanishes (the launcher first runs its update job, which finds
// nothing). Once that browser has let go of the folder (the hand-over), the same launcher starts; the
// window that let go takes its folder and its page back afterwards.
TEST(PassagemWebView2, PerfilDeOutroNavegadorEPassagem) {
  const struct {
    const wchar_t* modo;
    const char* perfil;
    const char* texto;
  } casos[] = {
      {L"--jogar", "webview-jogo",
       "Outra janela do jogo, aberta por outra versão do Brasaforte, ainda está aberta.\n"
       "Feche a outra janela do jogo e abra o jogo de novo."},
      {L"", "webview",
       "Outra janela do launcher, de outra versão do Brasaforte, ainda está aberta.\n"
       "Feche a outra janela do launcher e abra o launcher de novo."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(utf8(c.modo));
    pastaTemporaria dados;
    portaFechada porta;
    registro reg;
    const std::vector<std::wstring> ambiente{
        L"LOCALAPPDATA=" + dados.caminho().wstring(), L"BRASAFORTE_SUBSTITUTO_ROTEIRO=fechar",
        L"HTTPS_PROXY=127.0.0.1:" + std::to_wstring(porta.porta()), L"HTTP_PROXY=", L"NO_PROXY="};
    brasaforte::ajustesJanela a;
    a.largura = 640;
    a.altura = 400;
    a.perfil = dados.caminho() / "Brasaforte" / c.perfil;
    std::unique_ptr<janela> w;
    {
      // Other browser arguments than the launcher's own: a proxy for this process's browser only.
      variavelAmbiente proxy(L"https_proxy", L"http://127.0.0.1:9");
      auto criada = janela::criar(a);
      ASSERT_TRUE(criada) << criada.error();
      w = std::move(*criada);
    }
    ASSERT_EQ(w->semVista(), brasaforte::faltaVista::nenhuma);
    w->navegar("https://jogo.invalid/jogar/");
    ASSERT_TRUE(bombearAte([&] { return !reg.doTipo("commit").empty(); }));

    {
      SCOPED_TRACE("pasta ocupada: a caixa diz o que fazer");
      leitorCaixa caixa;
      const auto s = rodar(exe(), c.modo, ambiente);
      ASSERT_TRUE(s.terminou);
      EXPECT_EQ(s.status, 1u);
      EXPECT_EQ(caixa.texto(), c.texto);
      const auto amb = reg.doTipo("ambiente");
      ASSERT_EQ(amb.size(), 2u) << "refused once for good, never tried again";
      EXPECT_EQ(amb.back()["ocupadaPor"], GetCurrentProcessId());
    }

    {
      SCOPED_TRACE("passagem: o navegador sai, o outro começa");
      std::atomic<bool> solto = false, feito = false;
      std::thread t([&] {
        solto = w->soltarNavegador(std::chrono::seconds(10));
        feito = true;
      });
      ASSERT_TRUE(bombearAte([&] { return feito.load(); }));
      t.join();
      EXPECT_TRUE(solto);
      // This window's browser, told on this thread (a thread id names one thread of the machine).
      std::size_t saidas = 0;
      for (const auto& r : reg.doTipo("navegadorSaiu"))
        saidas += r["thread"] == GetCurrentThreadId() && r["pastaUsuario"] == utf8(a.perfil.wstring());
      EXPECT_EQ(saidas, 1u);
      EXPECT_FALSE(reg.doTipo("saidaNavegadorAvisada").empty()) << "BrowserProcessExited told the window";
      const auto s = rodar(exe(), c.modo, ambiente);
      ASSERT_TRUE(s.terminou);
      EXPECT_EQ(s.status, 0u) << "closed by the stand-in after its first page";
      EXPECT_TRUE(reg.ultimo("ambiente")["ocupadaPor"].is_null());
    }

    {
      SCOPED_TRACE("desfeita: a janela volta à sua página");
      const auto controladores = reg.doTipo("controlador").size();
      const auto navegacoes = reg.doTipo("navegar").size();
      w->retomarNavegador();
      ASSERT_TRUE(bombearAte([&] { return reg.doTipo("navegar").size() > navegacoes; }));
      EXPECT_EQ(reg.doTipo("controlador").size(), controladores + 1);
      EXPECT_EQ(reg.ultimo("navegar")["url"], "https://jogo.invalid/jogar/");
      EXPECT_EQ(w->semVista(), brasaforte::faltaVista::nenhuma);
    }
  }
}

}  // namespace
