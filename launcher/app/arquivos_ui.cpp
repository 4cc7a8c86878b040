// The page's file tree and the window icon, taken from the files compiled into the executable
// (embutidos(), generated at build time). Touches nothing outside the executable's own data.
#include "arquivos_ui.hpp"

#include <array>
#include <utility>

namespace brasaforte {

namespace {

constexpr std::string_view pastaUi = "ui/";

struct conjunto {
  arvoreUi ui;
  std::string_view icone;
};

conjunto carregar() {
  conjunto c;
  for (const auto& e : embutidos()) {
    const std::string_view nome = e.nome;
    if (nome == "icone.png") c.icone = e.dados;
    // The page has no sub-folders.
    if (nome.starts_with(pastaUi) && nome.find('/', pastaUi.size()) == std::string_view::npos)
      c.ui.emplace(std::string(nome.substr(pastaUi.size())), arquivoUi{e.dados, tipoPorNome(nome)});
  }
  return c;
}

const conjunto& todos() {
  static const conjunto c = carregar();
  return c;
}

}  // namespace

const char* tipoPorNome(std::string_view nome) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 9> tipos{{
      {".html", "text/html; charset=utf-8"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extensao, tipo] : tipos)
    if (nome.ends_with(extensao)) return tipo;
  return "application/octet-stream";
}

const arvoreUi& arquivosUi() { return todos().ui; }

std::string_view iconeJanela() { return todos().icone; }

}  // namespace brasaforte
