// The page bridge: the host operations the launcher page may call, bound into its window.
#pragma once

#include <map>
#include <string>

#include "app.hpp"
#include "janela.hpp"
#include "resultado.hpp"

namespace brasaforte {

// arInit's answer: the page's configuration, built afresh at each call (the remote configuration is
// read with a client of its own limited to 4 seconds).
std::map<std::string, std::string> configPagina(const app& a);

// Binds arInit, arNoticias, arAbrir, arJogar and arAtualizar, in this order, into `w`: the three that
// fetch content on one queue, arJogar and arAbrir each on a queue of its own.
resultado<> registrarPonte(app& a, janela& w);

}  // namespace brasaforte
