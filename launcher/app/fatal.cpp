// fatal: the error box, then an immediate exit (no destructors, no atexit: other threads may be running).
#include "fatal.hpp"

#include <cstdlib>

#include "caixa_erro.hpp"

namespace brasaforte {

void fatal(std::string_view texto) {
  caixaErro(texto);
  std::_Exit(1);
}

}  // namespace brasaforte
