// The page bridge with a transport of the test's own, no display: the origin rule for calls and replies,
// what a refused or unknown call gets, the script it installs, reply routing from the worker queues and
// the document token each reply carries back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "json_escrita.hpp"
#include "ponte_pagina.hpp"
#include "vinculo.hpp"

namespace brasaforte {
namespace {

using namespace std::chrono_literals;

const std::string pagina = "http://127.0.0.1:41234/";

// The window's side: what the bridge asked the transport for, and the dispatch queue that the test
// drains on its own thread, as a window's loop would.
struct transporteTeste final : transportePonte {
  std::string atual = pagina;
  std::vector<std::string> scripts;
  std::vector<std::pair<destinoResposta, resposta>> respostas;
  std::vector<destinoResposta> esquecidas;
  std::string falhaInstalar;

  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> fila;

  std::string documentoAtual() const override { return atual; }
  resultado<> instalar(const std::string& script) override {
    if (!falhaInstalar.empty()) return falha(falhaInstalar);
    scripts.push_back(script);
    return {};
  }
  void responder(const destinoResposta& d, const resposta& r) override { respostas.emplace_back(d, r); }
  void esquecer(const destinoResposta& d) override { esquecidas.push_back(d); }

  despachante despachar() {
    return [this](std::function<void()> t) {
      std::lock_guard trava(m);
      fila.push_back(std::move(t));
      cv.notify_all();
    };
  }
  // Runs the next piece of dispatched work; false when none came within a generous wait.
  bool rodarUm() {
    std::unique_lock trava(m);
    if (!cv.wait_for(trava, 60s, [&] { return !fila.empty(); })) return false;
    auto t = std::move(fila.front());
    fila.pop_front();
    trava.unlock();
    t();
    return true;
  }
};

std::string chamada(std::uint64_t id, const std::string& nome, const std::string& args = "[]") {
  return R"({"id":)" + std::to_string(id) + R"(,"nome":")" + nome + R"(","args":)" + jsonTexto(args) + "}";
}

// A call as the page script of the document with token `documento` sends it.
std::string chamadaDe(std::uint64_t id, const std::string& documento, const std::string& nome,
                      const std::string& args = "[]") {
  return R"({"id":)" + std::to_string(id) + R"(,"documento":)" + jsonTexto(documento) + R"(,"nome":")" + nome +
         R"(","args":)" + jsonTexto(args) + "}";
}

class PontePagina : public ::testing::Test {
 protected:
  transporteTeste t;
  pontePagina ponte{*origemDe(pagina), "function enviar(texto) {}\n", t, t.despachar()};
  int execucoes = 0;

  void SetUp() override {
    ASSERT_TRUE(ponte.vincular("eco", tipada(std::function([this](std::string s) {
                                 ++execucoes;
                                 return resposta::valor(jsonTexto(s));
                               })),
                               {}));
  }
};

TEST_F(PontePagina, SoOProprioDocumentoDeTopoDaOrigemChamaERecusaDizPorque) {
  const struct {
    const char* caso;
    std::string remetente, atual, mensagem, erro;  // erro "": carried out
  } casos[] = {
      {"a página do launcher", pagina + "index.html", pagina, chamada(1, "eco", R"(["a"])"), ""},
      {"outra porta", "http://127.0.0.1:41235/", pagina, chamada(1, "eco", R"(["a"])"), "origem não permitida"},
      {"https no mesmo host", "https://127.0.0.1:41234/", pagina, chamada(1, "eco", R"(["a"])"),
       "origem não permitida"},
      {"outro host", "http://localhost:41234/", pagina, chamada(1, "eco", R"(["a"])"), "origem não permitida"},
      {"sem documento", "", pagina, chamada(1, "eco", R"(["a"])"), "origem não permitida"},
      {"about:blank", "about:blank", pagina, chamada(1, "eco", R"(["a"])"), "origem não permitida"},
      {"a vista já mostra outra origem", pagina, "https://brasaforte.com.br/", chamada(1, "eco", R"(["a"])"),
       "origem não permitida"},
      {"a vista sem documento", pagina, "", chamada(1, "eco", R"(["a"])"), "origem não permitida"},
      {"mensagem que não é texto", pagina, pagina, "", "mensagem inválida"},
      {"sem número", pagina, pagina, R"({"nome":"eco","args":"[\"a\"]"})", "mensagem inválida"},
      {"argumentos fora de texto", pagina, pagina, R"({"id":1,"nome":"eco","args":["a"]})", "mensagem inválida"},
      {"documento que não é texto", pagina, pagina, R"({"id":1,"documento":7,"nome":"eco","args":"[\"a\"]"})",
       "mensagem inválida"},
      {"documento curto", pagina, pagina, chamadaDe(1, "abc123", "eco", R"(["a"])"), "mensagem inválida"},
      {"documento em maiúsculas", pagina, pagina, chamadaDe(1, std::string(32, 'A'), "eco", R"(["a"])"),
       "mensagem inválida"},
      {"documento fora do hexadecimal", pagina, pagina, chamadaDe(1, std::string(31, 'a') + "g", "eco", R"(["a"])"),
       "mensagem inválida"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    t.atual = c.atual;
    t.respostas.clear();
    const int antes = execucoes;
    const auto r = ponte.receber(c.mensagem, c.remetente, 9);
    if (!c.erro.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.erro);
      EXPECT_TRUE(t.respostas.empty());
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(t.rodarUm());
    EXPECT_EQ(execucoes, antes + 1);
    ASSERT_EQ(t.respostas.size(), 1u);
    EXPECT_EQ(t.respostas[0].first.id, 1u);
    EXPECT_EQ(t.respostas[0].first.canal, 9u);
    EXPECT_EQ(t.respostas[0].second.t, resposta::tipo::valor);
    EXPECT_EQ(t.respostas[0].second.texto, R"("a")");
  }
  EXPECT_EQ(execucoes, 1);
}

// A reload keeps the URL and starts the page's call numbers again: each reply carries the token of the
// document that made the call, whichever document is on top when it goes out, so that the page script
// of a reloaded document can tell its own call 1 from the previous document's.
TEST_F(PontePagina, RespostaLevaOTokenDoDocumentoQueChamou) {
  const std::string antigo(32, 'a'), novo = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(ponte.receber(chamadaDe(1, antigo, "eco", R"(["do antigo"])"), pagina, 1));
  ASSERT_TRUE(ponte.receber(chamadaDe(1, novo, "eco", R"(["do novo"])"), pagina, 2));
  ASSERT_TRUE(ponte.receber(chamadaDe(2, novo, "arNada"), pagina, 3));  // rejected at once: carries it too
  ASSERT_TRUE(t.rodarUm());
  ASSERT_TRUE(t.rodarUm());
  ASSERT_EQ(t.respostas.size(), 3u);
  EXPECT_EQ(t.respostas[0].first.documento, novo);
  EXPECT_EQ(t.respostas[0].first.id, 2u);
  const struct {
    std::uint64_t canal;
    std::string documento, texto;
  } esperadas[] = {{1, antigo, R"("do antigo")"}, {2, novo, R"("do novo")"}};
  for (std::size_t i = 0; i < std::size(esperadas); ++i) {
    SCOPED_TRACE(esperadas[i].texto);
    EXPECT_EQ(t.respostas[i + 1].first.id, 1u);
    EXPECT_EQ(t.respostas[i + 1].first.canal, esperadas[i].canal);
    EXPECT_EQ(t.respostas[i + 1].first.documento, esperadas[i].documento);
    EXPECT_EQ(t.respostas[i + 1].second.texto, esperadas[i].texto);
  }

  // The reply message names the document; a call that named none gets a reply that names none.
  const struct {
    std::string documento;
    resposta r;
    std::string mensagem;
  } mensagens[] = {
      {novo, resposta::valor(R"("x")"), R"({"id":1,"documento":")" + novo + R"(","ok":true,"valor":"\"x\""})"},
      {novo, resposta::erro("não <deu>"), R"({"id":1,"documento":")" + novo + R"(","ok":false,"erro":"não \u003cdeu\u003e"})"},
      {novo, resposta::nada(), R"({"id":1,"documento":")" + novo + R"(","ok":true,"valor":"null"})"},
      {"", resposta::valor("1"), R"({"id":1,"ok":true,"valor":"1"})"},
  };
  for (const auto& m : mensagens) {
    SCOPED_TRACE(m.mensagem);
    EXPECT_EQ(mensagemResposta(1, m.documento, m.r), m.mensagem);
  }
}

TEST_F(PontePagina, NomeDesconhecidoRejeitaNaHoraEErrosDaOperacaoViramRejeicao) {
  ASSERT_TRUE(ponte.receber(chamada(4, "arNada"), pagina));
  ASSERT_EQ(t.respostas.size(), 1u);  // at once, on the window's thread
  EXPECT_EQ(t.respostas[0].first.id, 4u);
  EXPECT_EQ(t.respostas[0].second.t, resposta::tipo::erro);
  EXPECT_EQ(t.respostas[0].second.texto, "operação desconhecida");

  ASSERT_TRUE(ponte.vincular("quebra", [](std::string_view) -> resposta { throw std::runtime_error("quebrou"); }, {}));
  ASSERT_TRUE(ponte.receber(chamada(5, "quebra"), pagina));
  ASSERT_TRUE(ponte.receber(chamada(6, "eco", "[1]"), pagina));  // decoding failure: a number for a text
  ASSERT_TRUE(t.rodarUm());
  ASSERT_TRUE(t.rodarUm());
  ASSERT_EQ(t.respostas.size(), 3u);
  EXPECT_EQ(t.respostas[1].first.id, 5u);
  EXPECT_EQ(t.respostas[1].second.t, resposta::tipo::erro);
  EXPECT_EQ(t.respostas[1].second.texto, "quebrou");
  EXPECT_EQ(t.respostas[2].first.id, 6u);
  EXPECT_EQ(t.respostas[2].second.t, resposta::tipo::erro);
  EXPECT_EQ(execucoes, 0);
}

TEST_F(PontePagina, RespostaDepoisQueAVistaSaiuDaOrigemNaoChegaAVista) {
  std::mutex m;
  std::condition_variable cv;
  bool solta = false;
  ASSERT_TRUE(ponte.vincular("lenta", tipada(std::function([&] {
                               std::unique_lock trava(m);
                               cv.wait(trava, [&] { return solta; });
                             })),
                             {}));
  ASSERT_TRUE(ponte.receber(chamada(3, "lenta"), pagina, 7));
  t.atual = "https://brasaforte.com.br/";  // the host sent the view elsewhere meanwhile
  {
    std::lock_guard trava(m);
    solta = true;
  }
  cv.notify_all();
  ASSERT_TRUE(t.rodarUm());
  EXPECT_TRUE(t.respostas.empty());
  ASSERT_EQ(t.esquecidas.size(), 1u);
  EXPECT_EQ(t.esquecidas[0].id, 3u);
  EXPECT_EQ(t.esquecidas[0].canal, 7u);
}

TEST_F(PontePagina, UmaFilaPresaNaoSeguraOutraECadaFilaGuardaASuaOrdem) {
  std::mutex m;
  std::condition_variable cv;
  bool solta = false;
  std::vector<int> ordem;
  ASSERT_TRUE(ponte.vincular("presa", tipada(std::function([&] {
                               std::unique_lock trava(m);
                               cv.wait(trava, [&] { return solta; });
                             })),
                             "a"));
  ASSERT_TRUE(ponte.vincular("marca", tipada(std::function([&](int n) {
                               std::lock_guard trava(m);
                               ordem.push_back(n);
                             })),
                             "b"));
  ASSERT_TRUE(ponte.receber(chamada(1, "presa"), pagina));
  for (int n = 2; n <= 4; ++n) ASSERT_TRUE(ponte.receber(chamada(n, "marca", "[" + std::to_string(n) + "]"), pagina));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.rodarUm());  // while "presa" still holds queue "a"
  ASSERT_EQ(t.respostas.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.respostas[i].first.id, static_cast<std::uint64_t>(i + 2));
  {
    std::lock_guard trava(m);
    EXPECT_EQ(ordem, (std::vector<int>{2, 3, 4}));
    solta = true;
  }
  cv.notify_all();
  ASSERT_TRUE(t.rodarUm());
  ASSERT_EQ(t.respostas.size(), 4u);
  EXPECT_EQ(t.respostas[3].first.id, 1u);
  EXPECT_EQ(t.respostas[3].second.t, resposta::tipo::nada);
}

TEST_F(PontePagina, CadaVinculoInstalaOScriptComTodosOsNomesNaOrdem) {
  ASSERT_EQ(t.scripts.size(), 1u);
  ASSERT_TRUE(ponte.vincular("arInit", tipada(std::function([] {})), {}));
  ASSERT_TRUE(ponte.vincular("eco", tipada(std::function([] {})), {}));  // replaced: keeps its place
  ASSERT_EQ(t.scripts.size(), 3u);
  const auto& s = t.scripts.back();
  EXPECT_NE(s.find(R"(["eco","arInit"].forEach)"), std::string::npos) << s;
  EXPECT_NE(s.find("function enviar(texto) {}\n"), std::string::npos) << s;  // the transport's lines
  EXPECT_NE(s.find(guardaOrigem(*origemDe(pagina))), std::string::npos) << s;

  const struct {
    const char* nome;
  } invalidos[] = {{""}, {"1a"}, {"a-b"}, {"a.b"}, {"ação"}, {"a b"}};
  for (const auto& c : invalidos) {
    SCOPED_TRACE(c.nome);
    const auto r = ponte.vincular(c.nome, tipada(std::function([] {})), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("nome de operação inválido: ") + c.nome);
  }
  EXPECT_EQ(t.scripts.size(), 3u);

  t.falhaInstalar = "recusado pelo motor";
  const auto r = ponte.vincular("outra", tipada(std::function([] {})), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "recusado pelo motor");
}

// Every member belongs to the window's thread (dono_thread.hpp): in a debug build a call from another
// thread aborts and names the member, and so does a reply that a dispatcher runs on the worker's thread
// instead of bringing it back.
TEST_F(PontePagina, MembroChamadoDeOutraThreadAbortaEmDepuracao) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the bridge's workers are threads
  const struct {
    const char* membro;
    std::function<void()> chamar;
  } casos[] = {
      {"pontePagina::vincular", [&] { (void)ponte.vincular("outra", tipada(std::function([] {})), {}); }},
      {"pontePagina::instalar", [&] { (void)ponte.instalar(); }},
      {"pontePagina::receber", [&] { (void)ponte.receber(chamada(1, "eco", R"(["a"])"), pagina); }},
      {"pontePagina::documentoPermitido", [&] { (void)ponte.documentoPermitido(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.membro);
    EXPECT_DEATH(std::thread(c.chamar).join(), std::string(c.membro) + " chamado fora da thread da janela");
  }

  const auto respostaNaThreadDoTrabalhador = [&] {
    pontePagina errada{*origemDe(pagina), "function enviar(texto) {}\n", t,
                       [](std::function<void()> trabalho) { trabalho(); }};
    (void)errada.vincular("eco", tipada(std::function([](std::string s) { return resposta::valor(jsonTexto(s)); })), {});
    (void)errada.receber(chamada(1, "eco", R"(["a"])"), pagina);
    std::promise<void>().get_future().wait_for(60s);  // the worker's reply aborts first
  };
  EXPECT_DEATH(respostaNaThreadDoTrabalhador(), "pontePagina::liquidar chamado fora da thread da janela");
#endif
}

}  // namespace
}  // namespace brasaforte
