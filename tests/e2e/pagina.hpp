// Where things are on the launcher page in a screenshot, from the page's own layout: a 1000 × 640
// window, a left column 340 px wide (30 px side padding) holding the play button and, 10 px below it,
// the message line; the news cards in the right column, each with a 3 px accent bar in --sangue2.
#pragma once

#include <optional>

#include "tela.hpp"

namespace brasaforte::e2e {

inline constexpr int larguraLauncher = 1000;
inline constexpr int alturaLauncher = 640;

// Colours of the page, as its style sheet writes them.
inline const cor corSangue2 = corHex("#c42a28");  // play button top, card accent bar
inline const cor corOuro = corHex("#c2a05a");     // play button border, link text, heading
inline const cor corOuro2 = corHex("#e6cf9a");    // title, news headlines
inline const cor corPedra = corHex("#1b1612");    // link buttons' face
inline const cor corErro = corHex("#e88");        // the message line in the error state

// The launcher window on screen: found by title and size, else where centring puts it.
retangulo janelaLauncherNaTela(const imagem& tela);

// Pixels of the news cards' accent bar in the right column: more than a few once news are painted.
int pixelsDeCartao(const imagem& tela, const retangulo& janela);

// The message line's box: the left column's inner width, from just below the play button's rings to
// well past three lines of 13 px text. nullopt when no play button can be seen.
std::optional<retangulo> areaDaMensagem(const imagem& tela, const retangulo& janela);

// Pixels of the error colour in `area`, with room for anti-aliasing.
int pixelsDeErro(const imagem& tela, const retangulo& area);

}  // namespace brasaforte::e2e
