// Reads the embedded GResource bundle (generated at build time into recursos.c) into the page's file
// tree. Touches nothing outside the executable's own data.
#include "arquivos_ui.hpp"

#include <gio/gio.h>

#include <array>
#include <utility>

extern "C" {
// From recursos.c (glib-compile-resources --manual-register --c-name brasaforte_recursos).
void brasaforte_recursos_register_resource(void);
GResource* brasaforte_recursos_get_resource(void);
}

namespace brasaforte {

namespace {

constexpr std::string_view prefixo = "/brasaforte/";
constexpr std::string_view pastaUi = "/brasaforte/ui/";

struct embutidos {
  arvoreUi ui;
  std::string_view icone;
};

// The bundle is generated uncompressed, so each lookup hands back a view of the executable's static
// data; the GBytes themselves are dropped, the bytes stay.
std::string_view dadosDe(GResource* recurso, const std::string& caminho) {
  g_autoptr(GBytes) bytes = g_resource_lookup_data(recurso, caminho.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize tamanho = 0;
  const auto* dados = static_cast<const char*>(g_bytes_get_data(bytes, &tamanho));
  return {dados ? dados : "", tamanho};
}

embutidos carregar() {
  // Registering also lets GTK and GdkPixbuf reach the files by resource path.
  brasaforte_recursos_register_resource();
  GResource* recurso = brasaforte_recursos_get_resource();
  embutidos e;
  if (!recurso) return e;
  g_auto(GStrv) nomes =
      g_resource_enumerate_children(recurso, std::string(pastaUi).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (auto** n = nomes; n && *n; ++n) {
    std::string_view nome = *n;
    if (nome.ends_with('/')) continue;  // the page has no sub-folders
    e.ui.emplace(std::string(nome), arquivoUi{dadosDe(recurso, std::string(pastaUi) + *n), tipoPorNome(nome)});
  }
  e.icone = dadosDe(recurso, std::string(prefixo) + "icone.png");
  return e;
}

const embutidos& todos() {
  static const embutidos e = carregar();
  return e;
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
