// The file tree the page server hands out: name → bytes and type. The launcher fills it with the files
// compiled into the executable (launcher/app/arquivos_ui.hpp).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace brasaforte {

// One file of the tree. `dados` must stay valid as long as a server serves the tree; the embedded files
// point into the executable's own read-only data.
struct arquivoUi {
  std::string_view dados;
  const char* tipo;  // the Content-Type it is served with (a static text)
};

// File name ("index.html", "fundo.jpg", "logo.png") → file; lookups by std::string_view.
using arvoreUi = std::map<std::string, arquivoUi, std::less<>>;

}  // namespace brasaforte
