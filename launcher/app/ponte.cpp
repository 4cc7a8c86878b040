// The bridge table. Each operation runs on the worker thread of its queue, the calls of one queue one
// at a time in the page's order; none of them returns an error to the page (failures become texts or
// an absent list).
#include "ponte.hpp"

#include <atomic>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <functional>
#include <thread>

#include "abrir_navegador.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "json_escrita.hpp"
#include "reinicio.hpp"
#include "vinculo.hpp"

namespace brasaforte {

std::map<std::string, std::string> configPagina(const app& a) {
  const auto cliente = a.http.comLimite(limiteConfig);
  return {
      {"discord", discordFinal(cliente, urlConfig, a.cfg.Discord)},
      {"site", std::string(urlSite)},
      {"versao", std::string(versaoAtual)},
      {"wiki", std::string(urlWiki)},
  };
}

namespace {

listaNoticias noticias(const app& a) {
  auto lista = lerNoticias(a.http, urlNoticias);
  return lista ? std::move(*lista) : std::nullopt;  // the page shows its no-news text
}

// One update job at a time: a page reloaded during a download must not start a second writer.
std::atomic<bool> atualizando{false};

void iniciarAtualizacao(const app& a) {
  if (atualizando.exchange(true)) return;
  std::thread([&a] {
    a.atualizar();
    atualizando = false;
  }).detach();  // ends with the process when the window closes
}

// Confirms the start, then removes the previous executable, which the old launcher no longer needs to put
// itself back (on Windows it is still running from it: a later start removes it then).
void confirmado(const app& a) {
  confirmarInicio();
  auto velho = a.exe;
  velho += ".old";
  std::error_code ec;
  std::filesystem::remove(velho, ec);
}

}  // namespace

resultado<> registrarPonte(app& a, janela& w) {
  const app& c = a;
  // Queues: the content fetches wait for one another (arAtualizar included, so that the update check
  // still starts after the news request, which the page calls just before it); the play check and the
  // link opener each have their own and never wait behind a fetch that hangs.
  const std::string conteudo = "conteudo", jogo = "jogar", links = "abrir";
  struct ligacao {
    const char* nome;
    operacao op;
    const std::string& fila;
  } tabela[] = {
      {"arInit", tipada(std::function([&c] { return configPagina(c); }), jsonMapa), conteudo},
      {"arNoticias", tipada(std::function([&c] { return noticias(c); }), jsonNoticias), conteudo},
      {"arAbrir", tipada(std::function([](std::string url) { (void)abrirNavegador(url); })), links},
      {"arJogar", tipada(std::function([&c] { return c.jogar(); }), jsonTexto), jogo},
      {"arAtualizar", tipada(std::function([&c] { iniciarAtualizacao(c); })), conteudo},
  };
  for (auto& l : tabela) {
    // The first call of the page, whichever it is, shows the window up and the page reaching the host:
    // a launcher just installed by an update then tells the one that installed it.
    operacao op = [&c, op = std::move(l.op)](std::string_view argumentos) {
      if (aguardandoConfirmacao()) confirmado(c);
      return op(argumentos);
    };
    if (auto r = w.vincular(l.nome, std::move(op), l.fila); !r) return r;
  }
  return {};
}

}  // namespace brasaforte
