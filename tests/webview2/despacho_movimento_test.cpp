// Work queued from another thread while the player moves or resizes the window: the system's own move
// and size loop holds the window's thread, and the queue must run inside it, in order, not after it.
// The loop is entered as a window's system menu enters it (WM_SYSCOMMAND), and left with Escape.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "janela.hpp"

namespace brasaforte {
namespace {

// Whether thread `id` is inside a move or size loop now.
bool noLacoDeMovimento(DWORD id) {
  GUITHREADINFO g{};
  g.cbSize = sizeof g;
  return GetGUIThreadInfo(id, &g) && (g.flags & GUI_INMOVESIZE) != 0;
}

TEST(DespachoWebView2, QueuedWorkRunsInsideTheMoveAndSizeLoop) {
  teste::pastaTemporaria perfil;
  ajustesJanela a;
  a.largura = 640;
  a.altura = 400;
  a.perfil = perfil.caminho() / "webview";
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  janela& j = **w;
  const HWND h = FindWindowW(L"BrasaforteJanela", nullptr);
  ASSERT_NE(h, nullptr);
  const DWORD eu = GetCurrentThreadId();
  const struct {
    const char* nome;
    WPARAM comando;
  } casos[] = {{"mover", SC_MOVE | HTCAPTION}, {"redimensionar", SC_SIZE | WMSZ_BOTTOMRIGHT}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    constexpr int pecas = 20;
    std::vector<int> ordem;
    int dentro = 0;
    std::atomic<int> rodadas{0};
    std::atomic<bool> entrou{false};
    std::thread outra;
    j.despachar([&] {
      // The loop starts when this message is handled, after this piece of work.
      PostMessageW(h, WM_SYSCOMMAND, c.comando, 0);
      outra = std::thread([&] {
        for (int i = 0; i < 1000 && !(entrou = noLacoDeMovimento(eu)); ++i) Sleep(10);
        for (int i = 0; i < pecas; ++i)
          j.despachar([&, i] {
            ordem.push_back(i);
            if (noLacoDeMovimento(0)) ++dentro;
            ++rodadas;
          });
        // Escape leaves the loop once the work has run, or after a while if it never does inside it.
        for (int i = 0; i < 1000 && rodadas < pecas; ++i) Sleep(10);
        PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
        j.despachar([&j] { j.terminar(); });
      });
    });
    j.rodar();
    outra.join();
    ASSERT_TRUE(entrou) << "the window never entered the system's loop";
    ASSERT_EQ(ordem.size(), static_cast<std::size_t>(pecas));
    for (int i = 0; i < pecas; ++i) EXPECT_EQ(ordem[i], i);
    EXPECT_EQ(dentro, pecas) << "work waited for the loop to end";
  }
}

}  // namespace
}  // namespace brasaforte
