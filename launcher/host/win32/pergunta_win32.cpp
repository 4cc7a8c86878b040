// Asking the player about a site (pergunta_win32.hpp).
#include "pergunta_win32.hpp"

#include "sistema/texto_win32.hpp"
#include "mensagens_ponte.hpp"

namespace brasaforte {

// Path and query are dropped, so pages of one origin share a name; a porta of "8443" adds ":8443".
std::string origemDaPagina(std::wstring_view url) {
  const auto o = origemDe(estreito(url));
  if (!o) return estreito(url);
  return o->esquema + "://" + o->host + (o->porta.empty() ? "" : ":" + o->porta);
}

// Only IDYES counts as consent: a box that fails to open returns 0, hence false.
bool perguntar(HWND dono, const std::string& texto) {
  return MessageBoxW(dono, largo(texto).c_str(), L"Brasaforte", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace brasaforte
