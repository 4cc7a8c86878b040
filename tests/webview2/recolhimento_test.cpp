// The launcher's lean window stepping aside while minimised, against the stand-in runtime's record: the
// controller made invisible before TrySuspend, the memory target low only where the runtime would not
// suspend, and back (Resume or the target normal, then visible) on restore; events queued meanwhile
// reach the page in their order once it is resumed, and never wake a suspended page. The game window
// only stops being visible, as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "janela.hpp"

namespace {

using namespace teste;
using brasaforte::janela;
using json = nlohmann::json;

// The record's steps that matter here, from the `desde`-th record on, one short text each.
std::vector<std::string> passos(const registro& reg, std::size_t desde) {
  std::vector<std::string> r;
  const auto todos = reg.todos();
  for (std::size_t i = desde; i < todos.size(); ++i) {
    const json& x = todos[i];
    const std::string t = x.value("tipo", "");
    if (t == "visivel") r.push_back(x["valor"] ? "visivel" : "invisivel");
    else if (t == "suspender") r.push_back(x["visivel"] ? "suspender-visivel" : "suspender");
    else if (t == "nivelMemoria") r.push_back(std::string(x["baixo"] ? "baixo" : "normal") + (x["ignorado"] ? "-ignorado" : ""));
    else if (t == "avaliar") r.push_back("evento " + x["texto"].get<std::string>().substr(16, 1));
    else if (t == "suspensa" || t == "retomar" || t == "retomada" || t == "retomadaAutomatica" || t == "retomadaAoMostrar")
      r.push_back(t);
  }
  return r;
}

struct caso {
  const char* nome;
  const char* roteiro;
  bool enxuta;
  std::vector<std::string> minimizada;  // from the minimise until the events have been handed over
  std::vector<std::string> restaurada;  // from the restore on
};
void PrintTo(const caso& c, std::ostream* o) { *o << c.nome; }

const caso casos[] = {
    {"suspensa", "", true,
     {"invisivel", "suspender", "suspensa"},
     {"retomar", "retomada", "visivel", "evento 1", "evento 2", "evento 3"}},
    // Something keeps the page awake: it runs at a low memory target, and its events at once.
    {"sem_suspensao", "sem-suspensao", true,
     {"invisivel", "suspender", "baixo", "evento 1", "evento 2", "evento 3"},
     {"normal", "visivel"}},
    {"jogo", "", false,
     {"invisivel", "evento 1", "evento 2", "evento 3"},
     {"visivel"}},
};

class Recolhimento : public ::testing::TestWithParam<caso> {};

TEST_P(Recolhimento, MinimizadaSaiDoCaminhoEOsEventosChegamEmOrdem) {
  const caso& c = GetParam();
  pastaTemporaria perfil;
  registro reg(c.roteiro);
  brasaforte::ajustesJanela a;
  a.largura = 640;
  a.altura = 400;
  a.perfil = perfil.caminho() / "webview";
  a.enxuta = c.enxuta;
  if (c.enxuta) a.origemPermitida = "http://127.0.0.1:41234";
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  (*w)->tamanho(640, 400, brasaforte::restricao::nenhuma);
  const HWND h = FindWindowW(L"BrasaforteJanela", nullptr);
  ASSERT_NE(h, nullptr);

  const std::size_t antes = reg.todos().size();
  ShowWindow(h, SW_MINIMIZE);
  // The completion of TrySuspend comes through the loop; then the events, queued as `emit` queues them.
  ASSERT_TRUE(bombearAte([&] { return passos(reg, antes).size() >= (c.enxuta ? 3u : 1u); })) << json(passos(reg, antes)).dump();
  bool entregues = false;
  std::thread([&] {
    for (int n = 1; n <= 3; ++n)
      (*w)->despachar([&, n] { (*w)->avaliar("window.onEvento(" + std::to_string(n) + ")"); });
    (*w)->despachar([&] { entregues = true; });
  }).join();
  ASSERT_TRUE(bombearAte([&] { return entregues; }));
  EXPECT_EQ(passos(reg, antes), c.minimizada);

  const std::size_t minimizada = reg.todos().size();
  ShowWindow(h, SW_RESTORE);
  ASSERT_TRUE(bombearAte([&] { return passos(reg, minimizada).size() >= c.restaurada.size(); }));
  EXPECT_EQ(passos(reg, minimizada), c.restaurada);
  const auto l = reg.ultimo("limites");
  EXPECT_EQ(l["largura"], 640);
  EXPECT_EQ(l["altura"], 400);
}

// A window shown again before the runtime has answered TrySuspend: resumed and visible, its events
// sent, and the late answer changes nothing.
TEST(RecolhimentoRapido, RestauradaAntesDaRespostaDoTrySuspend) {
  pastaTemporaria perfil;
  registro reg;
  brasaforte::ajustesJanela a;
  a.largura = 640;
  a.altura = 400;
  a.perfil = perfil.caminho() / "webview";
  a.enxuta = true;
  a.origemPermitida = "http://127.0.0.1:41234";
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  const HWND h = FindWindowW(L"BrasaforteJanela", nullptr);
  ASSERT_NE(h, nullptr);
  const std::size_t antes = reg.todos().size();
  ShowWindow(h, SW_MINIMIZE);
  (*w)->avaliar("window.onEvento(1)");  // held: the page may be stopping
  ShowWindow(h, SW_RESTORE);
  bool depois = false;
  (*w)->despachar([&] { depois = true; });
  ASSERT_TRUE(bombearAte([&] { return depois; }));
  EXPECT_EQ(passos(reg, antes),
            (std::vector<std::string>{"invisivel", "suspender", "retomar", "visivel", "evento 1"}));
  (*w)->avaliar("window.onEvento(2)");
  EXPECT_EQ(passos(reg, antes).back(), "evento 2");
}

INSTANTIATE_TEST_SUITE_P(Casos, Recolhimento, ::testing::ValuesIn(casos),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
