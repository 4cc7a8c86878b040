// The page bridge in a real web view: reply rules, argument decoding, call order while the loop keeps
// running, queues that do not wait for one another, replies that reach only the document that made the
// call, and refusal of every document that is not the allowed origin's top-level one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "json_escrita.hpp"
#include "vinculo.hpp"

namespace brasaforte {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A page that awaits each call in turn and puts every outcome in its title.
std::string paginaDeChamadas(const std::vector<std::string>& chamadas) {
  std::string lista;
  for (const auto& c : chamadas) lista += "() => " + c + ",\n";
  return "<!doctype html><meta charset=utf-8><script>\n"
         "(async () => {\n"
         "  const r = [];\n"
         "  for (const f of [" + lista + "]) {\n"
         "    try { r.push({ok: await f()}); } catch (e) { r.push({erro: e}); }\n"
         "  }\n"
         "  document.title = 'fim:' + JSON.stringify(r);\n"
         "})();\n"
         "</script>";
}

class Ponte : public ::testing::Test {
 protected:
  teste::servidorPaginas servidor, outro;
  teste::pastaTemporaria perfil;
  std::unique_ptr<janela> w;

  void SetUp() override {
    ajustesJanela a;
    a.largura = 800;
    a.altura = 600;
    a.perfil = perfil.caminho();
    a.cache = modeloCache::documento;
    a.origemPermitida = servidor.origem();
    auto criada = janela::criar(a);
    ASSERT_TRUE(criada) << criada.error();
    w = std::move(*criada);
  }
};

TEST_F(Ponte, RespostasSeguemAsRegrasJSONEErrosRejeitamComOTexto) {
  ASSERT_TRUE(w->vincular("eco", tipada(std::function([](std::string json) { return resposta::valor(json); }))));
  ASSERT_TRUE(w->vincular("falha", tipada(std::function([] { return resposta::erro("deu errado: ç \"x\"\n"); }))));
  ASSERT_TRUE(w->vincular("nada", tipada(std::function([](int) {}))));
  ASSERT_TRUE(w->vincular("soma", tipada(std::function([](int a, int b) { return a + b; }),
                                         [](int v) { return std::to_string(v); })));
  struct {
    const char* chamada;
    const char* esperado;  // the page's outcome: {"ok": value} or {"erro": text}
  } casos[] = {
      {R"(eco('"oi"'))", R"({"ok":"oi"})"},
      {R"(eco('"aspas \\" barra \\\\ linha \\n ç <&>"'))", R"({"ok":"aspas \" barra \\ linha \n ç <&>"})"},
      {R"(eco('{"a":[1,{"b":null}]}'))", R"({"ok":{"a":[1,{"b":null}]}})"},
      {R"(eco('[1,"x",true]'))", R"({"ok":[1,"x",true]})"},
      {R"(eco('null'))", R"({"ok":null})"},
      {"falha()", R"({"erro":"deu errado: ç \"x\"\n"})"},
      {"nada(7)", R"({"ok":null})"},
      {"soma(2, 3)", R"({"ok":5})"},
      {"eco()", R"({"erro":"esperado(s) 1 argumento(s), recebido(s) 0"})"},
      {"soma(1, 2, 3)", R"({"erro":"esperado(s) 2 argumento(s), recebido(s) 3"})"},
      {"eco(5)", R"({"erro":"[json.exception.type_error.302] type must be string, but is number"})"},
      {"nada('sete')", R"({"erro":"[json.exception.type_error.302] type must be number, but is string"})"},
  };
  std::vector<std::string> chamadas;
  for (const auto& c : casos) chamadas.push_back(c.chamada);
  servidor.pagina("/", paginaDeChamadas(chamadas));
  w->navegar(servidor.origem() + "/");

  const auto titulo = teste::esperarTitulo(*w);
  const auto r = json::parse(titulo, nullptr, false);
  ASSERT_TRUE(r.is_array()) << titulo;
  ASSERT_EQ(r.size(), std::size(casos)) << titulo;
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].chamada);
    EXPECT_EQ(r[i], json::parse(casos[i].esperado));
  }
}

TEST_F(Ponte, ChamadasSaoServidasUmaDeCadaVezNaOrdemEnquantoOLacoSegue) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> registro;
  std::atomic<int> emCurso = 0;
  const auto principal = std::this_thread::get_id();
  janela* jw = w.get();
  ASSERT_TRUE(w->vincular("lento", tipada(std::function([&](int n) -> resposta {
    const bool sozinha = ++emCurso == 1;
    // While this call is outstanding the window's loop must still run work: hand it a tick and wait.
    bool tique = false;
    jw->despachar([&] {
      std::lock_guard t(m);
      tique = true;
      cv.notify_all();
    });
    std::unique_lock t(m);
    const bool chegou = cv.wait_for(t, 30s, [&] { return tique; });
    registro.push_back(std::to_string(n) + (chegou ? " tique" : " sem tique") + (sozinha ? "" : " sobreposta") +
                       (std::this_thread::get_id() == principal ? " na thread da janela" : ""));
    --emCurso;
    return resposta::valor(std::to_string(n));
  }))));
  // The page does not wait between calls: all three are outstanding at once.
  servidor.pagina("/", "<script>Promise.all([lento(1), lento(2), lento(3)]).then("
                       "v => document.title = 'fim:' + JSON.stringify(v), e => document.title = 'fim:' + e);"
                       "</script>");
  w->navegar(servidor.origem() + "/");

  EXPECT_EQ(teste::esperarTitulo(*w), "[1,2,3]");
  std::lock_guard t(m);
  EXPECT_EQ(registro, (std::vector<std::string>{"1 tique", "2 tique", "3 tique"}));
}

TEST_F(Ponte, FilasDiferentesNaoEsperamUmasPelasOutrasECadaFilaGuardaASuaOrdem) {
  std::mutex m;
  std::condition_variable cv;
  bool liberada = false;
  std::vector<std::string> registro;
  std::atomic<int> emCurso = 0;
  // "lenta" holds its queue until "rapida", bound on another queue, has run.
  ASSERT_TRUE(w->vincular("lenta", tipada(std::function([&](int n) -> resposta {
    const bool sozinha = ++emCurso == 1;
    std::unique_lock t(m);
    const bool chegou = cv.wait_for(t, 30s, [&] { return liberada; });
    registro.push_back(std::to_string(n) + (chegou ? "" : " sem a rápida") + (sozinha ? "" : " sobreposta"));
    --emCurso;
    return resposta::valor(std::to_string(n));
  })), "conteudo"));
  ASSERT_TRUE(w->vincular("rapida", tipada(std::function([&]() -> resposta {
    std::lock_guard t(m);
    registro.push_back("rápida");
    liberada = true;
    cv.notify_all();
    return resposta::valor("0");
  })), "acao"));
  servidor.pagina("/", "<script>Promise.all([lenta(1), lenta(2), rapida()]).then("
                       "v => document.title = 'fim:' + JSON.stringify(v), e => document.title = 'fim:' + e);"
                       "</script>");
  w->navegar(servidor.origem() + "/");

  EXPECT_EQ(teste::esperarTitulo(*w), "[1,2,0]");
  std::lock_guard t(m);
  EXPECT_EQ(registro, (std::vector<std::string>{"rápida", "1", "2"}));
}

// The page script takes only replies that carry its own document's token: replies for the same call
// number that name no document, or another one, settle nothing, and the host's own reply still does.
TEST_F(Ponte, RespostaSemOTokenDoDocumentoNaoLiquidaAChamada) {
  ASSERT_TRUE(w->vincular("eco", tipada(std::function([](std::string t) { return t; }), jsonTexto)));
  const json forjadas = json::array({
      {{"id", 1}, {"ok", true}, {"valor", R"("sem documento")"}},
      {{"id", 1}, {"documento", std::string(32, '0')}, {"ok", true}, {"valor", R"("de outro documento")"}},
      {{"id", 1}, {"documento", nullptr}, {"ok", false}, {"erro", "documento nulo"}},
      {{"id", 1}, {"documento", 1}, {"ok", false}, {"erro", "documento que não é texto"}},
  });
  // The forged replies reach the script first, through the channel the real reply comes by.
  servidor.pagina("/", "<script>\n"
                       "const p = eco('do host');\n"
                       "for (const r of " + forjadas.dump() + ")\n"
                       "  document.dispatchEvent(new CustomEvent('brasaforte:resposta', {detail: JSON.stringify(r)}));\n"
                       "p.then(v => document.title = 'fim:' + v, e => document.title = 'fim:erro ' + e);\n"
                       "</script>");
  w->navegar(servidor.origem() + "/");
  EXPECT_EQ(teste::esperarTitulo(*w), "do host");
}

// A reload keeps the URL and starts the page's call numbers again: the reloaded page's first call gets
// its own answer, never the one due to the previous document's first call.
TEST_F(Ponte, RecargaDuranteUmaChamadaNaoRecebeARespostaDoDocumentoAnterior) {
  std::promise<void> comecou, solta;
  auto liberada = solta.get_future().share();
  std::atomic<int> esperas = 0;
  ASSERT_TRUE(w->vincular("espera", tipada(std::function([&, liberada] {
    if (esperas++ == 0) comecou.set_value();
    liberada.wait_for(30s);  // a guard, not a measure
    return std::string("do documento anterior");
  }), jsonTexto), "jogar"));
  ASSERT_TRUE(w->vincular("eco", tipada(std::function([](std::string t) { return t; }), jsonTexto), "jogar"));
  ASSERT_TRUE(w->vincular("libera", tipada(std::function([&solta] { solta.set_value(); })), "outra"));
  // The first document makes call 1 and waits. The reloaded one makes call 1 too, which waits behind
  // it in the same queue, and then lets the first go: its reply goes out while the new call 1 waits.
  servidor.pagina("/", "<script>\n"
                       "if (!sessionStorage.getItem('recarregada')) {\n"
                       "  sessionStorage.setItem('recarregada', '1');\n"
                       "  espera().then(v => document.title = 'fim:primeiro ' + v);\n"
                       "} else {\n"
                       "  eco('do documento novo').then(v => document.title = 'fim:' + v);\n"
                       "  libera();\n"
                       "}\n"
                       "</script>");
  w->navegar(servidor.origem() + "/");
  auto f = comecou.get_future();
  ASSERT_TRUE(teste::rodarAte([&] { return f.wait_for(0s) == std::future_status::ready; }));
  webkit_web_view_reload(teste::vistaAberta());  // F5
  EXPECT_EQ(teste::esperarTitulo(*w), "do documento novo");
  EXPECT_EQ(esperas, 1);
}

// Reports, through the title, what a foreign document can reach; it also forges a call both ways.
const char* paginaIntrusa =
    "<script>\n"
    "var r = {tipo: typeof window.alvo, canal: 'ausente'};\n"
    "try { window.webkit.messageHandlers.brasaforte.postMessage('{\"id\":1,\"nome\":\"alvo\",\"args\":\"[]\"}');"
    " r.canal = 'enviado'; } catch (e) {}\n"
    "try { window.webkit.messageHandlers.alvo.postMessage('[]'); r.canal = 'enviado'; } catch (e) {}\n"
    "document.dispatchEvent(new CustomEvent('brasaforte:chamada',"
    " {detail: JSON.stringify({id: 1, nome: 'alvo', args: '[]'})}));\n"
    "document.title = 'fim:' + JSON.stringify(r);\n"
    "if (window.top !== window) window.top.postMessage(JSON.stringify(r), '*');\n"
    "</script>";

TEST_F(Ponte, DocumentoDeOutraOrigemNaoTemVinculosENadaRoda) {
  std::atomic<int> chamadasAlvo = 0;
  ASSERT_TRUE(w->vincular("alvo", tipada(std::function([&chamadasAlvo] { ++chamadasAlvo; }))));
  ASSERT_TRUE(w->vincular("sentinela", tipada(std::function([] {}))));
  servidor.pagina("/", "<script>document.title = 'fim:' + typeof window.alvo;</script>");
  servidor.pagina("/intrusa", paginaIntrusa);
  outro.pagina("/intrusa", paginaIntrusa);
  servidor.pagina("/sentinela", "<script>sentinela().then(() => document.title = 'fim:ok');</script>");

  // The allowed page has the binding; then the window is sent to foreign origins.
  w->navegar(servidor.origem() + "/");
  EXPECT_EQ(teste::esperarTitulo(*w), "function");
  const std::string estranhas[] = {outro.origem() + "/intrusa", servidor.origem("localhost") + "/intrusa"};
  for (const auto& url : estranhas) {
    SCOPED_TRACE(url);
    w->navegar(url);
    EXPECT_EQ(teste::esperarTitulo(*w), R"({"tipo":"undefined","canal":"ausente"})");
  }
  // Messages reach the host in order: had a forged one got through, it would be served before this.
  w->navegar(servidor.origem() + "/sentinela");
  EXPECT_EQ(teste::esperarTitulo(*w), "ok");
  EXPECT_EQ(chamadasAlvo, 0);
}

TEST_F(Ponte, QuadroDentroDaPaginaPermitidaNaoRecebeNada) {
  std::atomic<int> chamadasAlvo = 0;
  ASSERT_TRUE(w->vincular("alvo", tipada(std::function([&chamadasAlvo] { ++chamadasAlvo; }))));
  ASSERT_TRUE(w->vincular("sentinela", tipada(std::function([] {}))));
  outro.pagina("/intrusa", paginaIntrusa);
  servidor.pagina("/intrusa", paginaIntrusa);
  const std::string quadros[] = {outro.origem() + "/intrusa", servidor.origem() + "/intrusa"};
  for (const auto& quadro : quadros) {
    SCOPED_TRACE(quadro);
    chamadasAlvo = 0;
    servidor.pagina("/", "<script>\n"
                         "addEventListener('message', e => sentinela().then(() =>"
                         " document.title = 'fim:' + typeof window.alvo + ' ' + e.data));\n"
                         "</script><iframe src='" + quadro + "'></iframe>");
    w->navegar(servidor.origem() + "/");
    EXPECT_EQ(teste::esperarTitulo(*w), R"(function {"tipo":"undefined","canal":"ausente"})");
    EXPECT_EQ(chamadasAlvo, 0);
  }
}

TEST(PonteSemOrigem, JanelaSemOrigemPermitidaNaoAceitaVinculos) {
  teste::pastaTemporaria perfil;
  ajustesJanela a;
  a.largura = 400;
  a.altura = 300;
  a.perfil = perfil.caminho();
  auto w = janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  EXPECT_FALSE((*w)->vincular("arInit", [](std::string_view) { return resposta::nada(); }));
}

TEST_F(Ponte, NomesQueNaoSaoIdentificadoresSaoRecusados) {
  for (const char* nome : {"", "1a", "a-b", "a.b", "a b", "x'y"}) {
    SCOPED_TRACE(nome);
    EXPECT_FALSE(w->vincular(nome, [](std::string_view) { return resposta::nada(); }));
  }
  EXPECT_TRUE(w->vincular("arInit_2$", [](std::string_view) { return resposta::nada(); }));
}

TEST_F(Ponte, FecharAJanelaDuranteUmaChamadaNaoTravaNemQuebra) {
  // What the abandoned call touches is its own: it ends after the window and the test are gone.
  auto comecou = std::make_shared<std::atomic<bool>>(false);
  janela* jw = w.get();
  ASSERT_TRUE(w->vincular("demorada", [comecou, jw](std::string_view) {
    *comecou = true;
    jw->despachar([] {
      if (GtkWindow* j = teste::janelaAberta()) gtk_window_close(j);  // as the close box does
    });
    std::this_thread::sleep_for(2s);
    return resposta::valor("1");
  }));
  servidor.pagina("/", "<script>demorada();</script>");
  w->navegar(servidor.origem() + "/");
  w->rodar();  // ends by the close box
  EXPECT_TRUE(*comecou);
  w.reset();
}

}  // namespace
}  // namespace brasaforte
