// Downloads in a real web view, in the throw-away HOME that ambiente.sh gives (no desktop folder
// settings, as on a fresh system): a table of suggested names and files already there, started by the
// page itself and from an iframe; where each lands, what survives, and what the notice says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "apoio.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

// Reads byte for byte, with no newline conversion. A file that cannot be opened gives "", so a
// missing download shows up as a failed comparison with the expected body.
std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders first, since a case may have just removed Downloads. The stream
// is a temporary, closed at the end of its statement, so the bytes are written before the download
// starts.
void escrever(const fs::path& p, const std::string& conteudo) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << conteudo;
}

// Names only, without descending into subfolders. The error_code keeps a folder that cannot be
// opened from throwing: it gives an empty set.
std::set<std::string> entradas(const fs::path& pasta) {
  std::set<std::string> nomes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec)) nomes.insert(e.path().filename().string());
  return nomes;
}

// A failed download has both flags set, because WebKit emits "finished" after "failed" too.
// `terminou` still false means the time limit ended the wait.
struct baixado {
  std::string destino;  // the path WebKit wrote to; "" when none was set
  bool terminou = false, falhou = false;
  std::string aviso;  // the window's notice once it ended
};

// Runs `acionar` and the loop until the one download it starts has ended.
baixado esperarDownload(janela& w, const std::function<void()>& acionar) {
  // Lives on this function's stack while the signal handlers and the timer hold its address, so
  // none of them may fire after the return.
  struct estado {
    janela* w;
    baixado b;
  } e{&w, {}};
  // Downloads are announced by the context, not by the view. The window must already be open here.
  WebKitWebContext* contexto = webkit_web_view_get_context(teste::vistaAberta());
  const gulong sinal = g_signal_connect(
      contexto, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer p) {
        // Only marks the failure; the "finished" that follows is what ends the loop.
        g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer p) {
                           static_cast<estado*>(p)->b.falhou = true;
                         }),
                         p);
        g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer p) {
                           auto* e = static_cast<estado*>(p);
                           // A file URI, or a path if the view was given one.
                           const char* destino = webkit_download_get_destination(d);
                           gchar* caminho = destino ? g_filename_from_uri(destino, nullptr, nullptr) : nullptr;
                           e->b.destino = caminho ? caminho : destino ? destino : "";
                           g_free(caminho);
                           e->b.terminou = true;
                           // The download object may outlive `e`, so its handlers go before this
                           // function can return.
                           g_signal_handlers_disconnect_by_data(d, p);
                           e->w->terminar();
                         }),
                         p);
      }),
      &e);
  // Ends the loop when the download never starts or never finishes, so the test fails on
  // `terminou` instead of hanging.
  const guint guarda = g_timeout_add_seconds(
      60, [](gpointer p) -> gboolean {
        static_cast<estado*>(p)->w->terminar();
        return G_SOURCE_REMOVE;
      },
      &e);
  // Runs only once the signal is connected, or a quick download could start unseen.
  acionar();
  w.rodar();
  g_signal_handler_disconnect(contexto, sinal);
  // After a timeout the source has already removed itself, and removing it again by its id would
  // be an error in GLib.
  if (e.b.terminou) g_source_remove(guarda);
  e.b.aviso = teste::textoDoAviso(GTK_WIDGET(teste::janelaAberta()));
  return e.b;
}

// Gives each test a window that has already run a page. `w` is declared after the server and the
// profile folder, so it is destroyed before them.
class Downloads : public ::testing::Test {
 protected:
  teste::servidorPaginas servidor;
  teste::pastaTemporaria perfil;
  std::unique_ptr<janela> w;
  const fs::path home = std::getenv("HOME");
  // Built from `home`, so it has to stay declared after it: members are initialised in declaration
  // order.
  const fs::path pasta = home / "Downloads";

  void SetUp() override {
    ASSERT_FALSE(home.empty());
    ajustesJanela a;  // the game window's kind: no allowed origin
    a.largura = 800;
    a.altura = 600;
    a.perfil = perfil.caminho();
    auto criada = janela::criar(a);
    ASSERT_TRUE(criada) << criada.error();
    w = std::move(*criada);
    servidor.pagina("/", "<script>document.title = 'fim:pronta';</script>");
    w->navegar(servidor.origem() + "/");
    ASSERT_EQ(teste::esperarTitulo(*w), "pronta");
  }
};

TEST_F(Downloads, SoNaPastaDownloadsSemSubstituirNadaEOJogadorSabeOnde) {
  // A taken name gets the first free number before its extension: with "relatorio.odt" and
  // "relatorio (1).odt" present, the next is "relatorio (2).odt". Folder parts are dropped, and so
  // is a leading dot: ".bash_aliases" becomes "bash_aliases", which is taken and has no extension,
  // hence "bash_aliases (1)". In the last case %01, %1B and the three bytes %E2%80%AE (one
  // character) turn into one underscore each.
  const struct {
    const char* nome;
    std::string disposicao;              // the Content-Disposition header
    std::vector<std::string> existentes;  // files already in Downloads
    bool quadro;                          // started by an iframe rather than by the page
    std::string esperado;                 // the new file's name in Downloads
  } casos[] = {
      {"pasta ainda não existe", R"(attachment; filename="relatorio.odt")", {}, false, "relatorio.odt"},
      {"nome ocupado", R"(attachment; filename="relatorio.odt")", {"relatorio.odt"}, false, "relatorio (1).odt"},
      {"segunda vez o mesmo nome", R"(attachment; filename="relatorio.odt")", {"relatorio.odt", "relatorio (1).odt"},
       false, "relatorio (2).odt"},
      {"de um iframe", R"(attachment; filename="relatorio.odt")", {"relatorio.odt"}, true, "relatorio (1).odt"},
      {"de um iframe, nome livre", R"(attachment; filename="mapa.png")", {}, true, "mapa.png"},
      {"partes de caminho", R"(attachment; filename="../../.config/autostart/x.desktop")", {}, false, "x.desktop"},
      {"ponto inicial", R"(attachment; filename=".bash_aliases")", {"bash_aliases"}, false, "bash_aliases (1)"},
      {"controles e inversão", "attachment; filename*=UTF-8''a%01b%1Bc%E2%80%AEtxt.exe", {}, false, "a_b_c_txt.exe"},
  };
  const auto casaAntes = entradas(home);
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++i;
    // Leaves only this case's files. When `existentes` is empty the folder itself is missing, and
    // the download has to create it.
    fs::remove_all(pasta);
    for (const auto& nome : c.existentes) escrever(pasta / nome, "original de " + nome);
    // The case number in both address and body keeps a file or a cached answer from one case from
    // passing for another's.
    const std::string arquivo = "/baixar/" + std::to_string(i), corpo = "bytes do site " + std::to_string(i);
    servidor.responder(arquivo, {.corpo = corpo, .tipo = "application/octet-stream",
                                 .cabecalhos = {{"Content-Disposition", c.disposicao}}});
    const std::string pagina = "/pagina/" + std::to_string(i);
    servidor.pagina(pagina, c.quadro ? "<iframe src='" + arquivo + "'></iframe>"
                                     : "<script>location = '" + arquivo + "';</script>");

    const auto b = esperarDownload(*w, [&] { w->navegar(servidor.origem() + pagina); });
    ASSERT_TRUE(b.terminou) << "o download não terminou";
    EXPECT_FALSE(b.falhou);
    EXPECT_EQ(fs::path(b.destino), pasta / c.esperado);
    EXPECT_EQ(ler(pasta / c.esperado), corpo);
    for (const auto& nome : c.existentes) EXPECT_EQ(ler(pasta / nome), "original de " + nome) << nome;
    std::set<std::string> esperadas(c.existentes.begin(), c.existentes.end());
    esperadas.insert(c.esperado);
    // Comparing the whole set also catches a leftover partial file or a second copy, which
    // checking the expected name alone would miss.
    EXPECT_EQ(entradas(pasta), esperadas);
    EXPECT_EQ(b.aviso, "Download concluído: " + (pasta / c.esperado).string());
    // Nothing new in HOME itself but the Downloads folder.
    auto casa = casaAntes;
    // No effect if Downloads was there before the first case, as a set keeps one of each name.
    casa.insert("Downloads");
    EXPECT_EQ(entradas(home), casa);
  }
}

// A regular file sits where the folder should be, so the folder cannot be created. The download
// must fail with a notice, leave that file as it was and not fall back to HOME.
TEST_F(Downloads, SemLugarParaSalvarAvisaENaoTocaEmNada) {
  fs::remove_all(pasta);
  escrever(pasta, "um arquivo onde estaria a pasta");
  servidor.responder("/baixar", {.corpo = "bytes do site", .tipo = "application/octet-stream",
                                 .cabecalhos = {{"Content-Disposition", R"(attachment; filename="a.txt")"}}});
  const auto b = esperarDownload(*w, [&] { w->navegar(servidor.origem() + "/baixar"); });
  EXPECT_EQ(ler(pasta), "um arquivo onde estaria a pasta");
  // Removed before the ASSERT, which returns at once on failure and would leave the file in the
  // way of later tests.
  fs::remove_all(pasta);
  ASSERT_TRUE(b.terminou);
  EXPECT_TRUE(b.falhou);
  EXPECT_EQ(b.aviso, "Não foi possível salvar o download: erro ao criar " + pasta.string() +
                         ": parte do caminho não é uma pasta");
  EXPECT_FALSE(fs::exists(home / "a.txt"));
}

}  // namespace
}  // namespace brasaforte
