// Layout arithmetic of pagina.hpp.
#include "pagina.hpp"

namespace brasaforte::e2e {

namespace {

constexpr int colunaEsquerda = 340;
constexpr int margemLateral = 30;

// The play button's face, a gradient from --sangue2 to --sangue (#9b1c1c): clearly red.
bool vermelhoDoBotao(cor c) { return c.r >= 140 && c.g <= 60 && c.b <= 60; }

}  // namespace

retangulo janelaLauncherNaTela(const imagem& tela) {
  if (auto j = acharJanela("Brasaforte", larguraLauncher, alturaLauncher)) return *j;
  return {(tela.largura() - larguraLauncher) / 2, (tela.altura() - alturaLauncher) / 2, larguraLauncher,
          alturaLauncher};
}

int pixelsDeCartao(const imagem& tela, const retangulo& j) {
  const retangulo direita{j.x + colunaEsquerda + 1, j.y, j.largura - colunaEsquerda - 1, j.altura};
  return tela.contar(direita, corSangue2, 12);
}

std::optional<retangulo> areaDaMensagem(const imagem& tela, const retangulo& j) {
  // Rows where the button spans the column: its face shows near both inner edges (the crest above is
  // only 190 px wide and centred, so it never reaches them).
  const int xEsq = j.x + margemLateral + 10;
  const int xDir = j.x + colunaEsquerda - margemLateral - 10;
  int fundo = -1;
  for (int y = j.y; y < j.y + j.altura; ++y)
    if (vermelhoDoBotao(tela.em(xEsq, y)) && vermelhoDoBotao(tela.em(xDir, y))) fundo = y;
  if (fundo < 0) return std::nullopt;
  // Below the face: 1 px border, 2 px --bg ring, 1 px --bronze ring, then the 10 px margin.
  const int topo = fundo + 4;
  return retangulo{j.x + margemLateral, topo, colunaEsquerda - 2 * margemLateral, 10 + 3 * 18};
}

int pixelsDeErro(const imagem& tela, const retangulo& area) { return tela.contar(area, corErro, 24); }

}  // namespace brasaforte::e2e
