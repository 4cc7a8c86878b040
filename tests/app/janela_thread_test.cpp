// The window belongs to the thread that made it (docs/threads.md, launcher/host/dono_thread.hpp): in a
// debug build every member but `despachar` and `terminar`, called from another thread, aborts and
// names itself on standard error; those two stay free from any thread. A real GTK window under Xvfb
// (tests/host/ambiente.sh). A release build has no check: the death cases are skipped there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "apoio/processos_linux.hpp"
#include "janela.hpp"

namespace brasaforte {
namespace {

std::unique_ptr<janela> abrir(const teste::pastaTemporaria& pasta) {
  ajustesJanela a;
  a.largura = 400;
  a.altura = 300;
  a.perfil = pasta / "perfil";
  auto w = janela::criar(a);
  if (!w) ADD_FAILURE() << w.error();
  return w ? std::move(*w) : nullptr;
}

TEST(JanelaThread, DespacharETerminarDeOutraThreadChegamAoLaco) {
  teste::pastaTemporaria pasta;
  auto w = abrir(pasta);
  ASSERT_TRUE(w);
  bool rodou = false;
  std::thread([&] {
    w->despachar([&] { rodou = true; });
    w->despachar([&] { w->terminar(); });
  }).join();
  w->rodar();
  EXPECT_TRUE(rodou);
}

TEST(JanelaThread, OutroMembroDeOutraThreadAbortaENomeiaOMembro) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the window's process has threads of GTK and WebKit
  teste::pastaTemporaria pasta;
  auto w = abrir(pasta);
  ASSERT_TRUE(w);
  const struct {
    const char* membro;
    std::function<void(janela&)> chamar;
  } casos[] = {
      {"janela::tamanho", [](janela& j) { j.tamanho(500, 400, restricao::nenhuma); }},
      {"janela::vincular", [](janela& j) { (void)j.vincular("eco", [](std::string_view) { return resposta::nada(); }); }},
      {"janela::navegar", [](janela& j) { j.navegar("about:blank"); }},
      {"janela::avaliar", [](janela& j) { j.avaliar("1"); }},
      {"janela::rodar", [](janela& j) { j.rodar(); }},
      {"janela::destruir", [](janela& j) { j.destruir(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.membro);
    EXPECT_DEATH(std::thread([&] { c.chamar(*w); }).join(),
                 std::string(c.membro) + " chamado fora da thread da janela");
  }
#endif
}

}  // namespace
}  // namespace brasaforte
