// The link opener on Linux: xdg-open, found on PATH (absolute entries only), the link as a single
// argv entry (no shell, so nothing in the link is ever interpreted).
#include "abrir_navegador.hpp"

#include <string>

#include "processo.hpp"

namespace brasaforte {

resultado<void> abrirNavegador(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return falha("link inválido");
  auto abridor = acharNoPath("xdg-open");
  if (!abridor) return falha(abridor.error());
  // The opener runs in the launcher's own current folder; the link is absolute, so it does not care.
  return iniciarProcesso(*abridor, {std::string(url)}, {});
}

}  // namespace brasaforte
