// The link opener on Windows: the shell's URL handler, `rundll32 url.dll,FileProtocolHandler <url>`,
// with rundll32 found through PATH and PATHEXT (never the current folder) and its window hidden.
#include <string>

#include "abrir_navegador.hpp"
#include "processo.hpp"

namespace brasaforte {

resultado<void> abrirComSistema(std::string_view url) {
  auto rundll = acharNoPath("rundll32");
  if (!rundll) return falha(rundll.error());
  return iniciarProcesso(*rundll, {"url.dll,FileProtocolHandler", std::string(url)}, {}, janelaProcesso::oculta);
}

}  // namespace brasaforte
