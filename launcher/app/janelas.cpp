// janelaJogo and janelaLauncher: window settings, page server, bridge, first page, message loop, and the
// update without a page for a launcher whose web view cannot start.
#include "janelas.hpp"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "arquivos_ui.hpp"
#include "constantes.hpp"
#include "fatal.hpp"
#include "janela.hpp"
#include "motor_web.hpp"
#include "ponte.hpp"
#include "reinicio.hpp"
#include "servidor_pagina.hpp"

namespace brasaforte {

namespace {

// What the player reads when the launcher's own page cannot be served or bound.
constexpr std::string_view prefixoSemListener = "Não foi possível iniciar o launcher: ";

// A browser of another version of the launcher holds the profile folder, and will for as long as its
// window stays open: the player can end that, once told.
constexpr std::string_view textoPerfilOcupadoJogo =
    "Outra janela do jogo, aberta por outra versão do Brasaforte, ainda está aberta.\n"
    "Feche a outra janela do jogo e abra o jogo de novo.";
constexpr std::string_view textoPerfilOcupadoLauncher =
    "Outra janela do launcher, de outra versão do Brasaforte, ainda está aberta.\n"
    "Feche a outra janela do launcher e abra o launcher de novo.";

std::span<const std::byte> icone() {
  const auto png = iconeJanela();
  return std::as_bytes(std::span(png.data(), png.size()));
}

ajustesJanela ajustes(const app& a, const char* perfil, int largura, int altura) {
  ajustesJanela aj;
  aj.titulo = "Brasaforte";
  aj.largura = largura;
  aj.altura = altura;
  aj.perfil = a.dataDir / perfil;
  aj.icone = icone();
  aj.corFundo = corFundoPagina;
  return aj;
}

// The player sees the fixed text of the error box; the real cause (a profile folder that cannot be
// made, no display, …) goes to standard error for whoever looks.
[[noreturn]] void semJanela(const std::string& causa, std::string_view texto) {
  std::fprintf(stderr, "brasaforte: %s\n", causa.c_str());
  std::fflush(stderr);
  fatal(texto);
}

// The window object is kept until the process exits, not destroyed when its loop returns: an update
// job still running on its own thread may queue one more event for it.
void rodarAteFechar(std::unique_ptr<janela> w) {
  w->rodar();
  w->destruir();
  (void)w.release();
}

// The web view cannot start although its engine is installed: the cause may be ours, or a change of the
// engine that a newer launcher knows, and the page that would start the update job will never load. The
// job runs without a page, bound by its own limits; a window, when there is one, shows its background and
// answers the player meanwhile. Closing it ends the process, as closing the launcher always does.
app::desfecho atualizarSemPagina(app& a, janela* w) {
  // a.w stays empty: no page hears the job's events, and this window's loop is ended here, once the
  // outcome is known, not by the job.
  if (w == nullptr) return a.atualizar();
  struct estado {
    std::atomic<bool> acabou{false};
    std::atomic<app::desfecho> fim{app::desfecho::falhou};
  };
  static estado e;  // the job may outlive this frame when the player closes the window
  std::thread([&a, w] {
    e.fim = a.atualizar();
    e.acabou = true;
    w->terminar();
  }).detach();
  w->rodar();
  return e.acabou ? e.fim.load() : app::desfecho::falhou;
}

}  // namespace

void janelaJogo(app& a) {
  auto w = janela::criar(ajustes(a, "webview-jogo", 1280, 780));
  if (!w) semJanela(w.error(), textoSemMotorJogo);
  switch ((*w)->semVista()) {
    case faltaVista::nenhuma: break;
    case faltaVista::perfilOcupado: fatal(textoPerfilOcupadoJogo);
    case faltaVista::outra: std::_Exit(1);  // the cause went to standard error
  }
  (*w)->tamanho(1280, 780, restricao::nenhuma);
  (*w)->navegar(std::string(urlJogar));
  rodarAteFechar(std::move(*w));
}

void janelaLauncher(app& a) {
  // Lives as long as the process and is never stopped: the page may ask for its files until the very
  // end, and stopping it at exit would wait for the browser's idle keep-alive connections to close.
  static servidorPagina& servidor = *new servidorPagina(arquivosUi());
  auto endereco = servidor.iniciar();
  if (!endereco) fatal(std::string(prefixoSemListener) + endereco.error());

  auto aj = ajustes(a, "webview", 1000, 640);
  aj.cache = modeloCache::documento;
  aj.enxuta = true;
  aj.origemPermitida = "http://" + *endereco;
  aj.redimensionavel = false;
  auto w = janela::criar(aj);
  // A launcher started by an update reports to the one that waits, which puts itself back.
  const bool passagem = aguardandoConfirmacao();
  if (!w) {
    // The launcher that waits puts itself back and tells the player.
    if (passagem) {
      std::fprintf(stderr, "brasaforte: %s\n", w.error().c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (!janela::motorInstalado()) semJanela(w.error(), textoSemMotorLauncher);
    std::fprintf(stderr, "brasaforte: %s\n", w.error().c_str());
    if (atualizarSemPagina(a, nullptr) == app::desfecho::instalado) std::_Exit(0);
    semJanela(w.error(), textoSemMotorLauncher);
  }
  if (const auto falta = (*w)->semVista(); falta != faltaVista::nenhuma) {
    if (passagem) std::_Exit(falta == faltaVista::perfilOcupado ? statusPerfilOcupado : 1);
    (*w)->tamanho(1000, 640, restricao::fixa);
    if (atualizarSemPagina(a, w->get()) == app::desfecho::instalado) std::_Exit(0);
    if (falta == faltaVista::perfilOcupado) fatal(textoPerfilOcupadoLauncher);
    std::_Exit(1);
  }
  a.w = w->get();
  (*w)->tamanho(1000, 640, restricao::fixa);
  if (auto r = registrarPonte(a, **w); !r) fatal(std::string(prefixoSemListener) + r.error());
  (*w)->navegar("http://" + *endereco + "/index.html");
  janela& j = **w;
  rodarAteFechar(std::move(*w));
  // Its web view could not start again after an update that was undone: as after any failed start.
  if (j.semVista() != faltaVista::nenhuma) std::_Exit(1);
}

}  // namespace brasaforte
