// The link check shared by every platform; the opener itself is the backend's (gtk/abrir_navegador_linux.cpp, win32/abrir_navegador_win32.cpp).
#include "abrir_navegador.hpp"

namespace brasaforte {

resultado<void> abrirNavegador(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return falha("link inválido");
  return abrirComSistema(url);
}

}  // namespace brasaforte
