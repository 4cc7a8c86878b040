// The link opener on Linux: xdg-open, found on PATH (absolute entries only), the link as a single
// argv entry (no shell, so nothing in the link is ever interpreted).
#include <string>

#include "abrir_navegador.hpp"
#include "processo.hpp"

namespace brasaforte {

resultado<void> abrirComSistema(std::string_view url) {
  auto abridor = acharNoPath("xdg-open");
  if (!abridor) return falha(abridor.error());
  // The opener runs in the launcher's own current folder; the link is absolute, so it does not care.
  return iniciarProcesso(*abridor, {std::string(url)}, {});
}

}  // namespace brasaforte
