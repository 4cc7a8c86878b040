// janelaJogo and janelaLauncher: window settings, page server, bridge, first page, message loop.
#include "janelas.hpp"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "arquivos_ui.hpp"
#include "constantes.hpp"
#include "fatal.hpp"
#include "janela.hpp"
#include "motor_web.hpp"
#include "ponte.hpp"
#include "servidor_pagina.hpp"

namespace brasaforte {

namespace {

// What the player reads when the launcher's own page cannot be served or bound.
constexpr std::string_view prefixoSemListener = "Não foi possível iniciar o launcher: ";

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

}  // namespace

void janelaJogo(app& a) {
  auto w = janela::criar(ajustes(a, "webview-jogo", 1280, 780));
  if (!w) semJanela(w.error(), textoSemMotorJogo);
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
  if (!w) semJanela(w.error(), textoSemMotorLauncher);
  a.w = w->get();
  (*w)->tamanho(1000, 640, restricao::fixa);
  if (auto r = registrarPonte(a, **w); !r) fatal(std::string(prefixoSemListener) + r.error());
  (*w)->navegar("http://" + *endereco + "/index.html");
  rodarAteFechar(std::move(*w));
}

}  // namespace brasaforte
