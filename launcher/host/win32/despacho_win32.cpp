// The dispatch queue of a window on Windows (despacho_win32.hpp).
#include "despacho_win32.hpp"

#include <utility>

namespace brasaforte {

void filaDespacho::despachar(std::function<void()> trabalho) {
  std::lock_guard trava(m_);
  if (!aberta_) return;
  fila_.push_back(std::move(trabalho));
  if (!avisada_) avisada_ = PostMessageW(janela_, mensagemDespacho, 0, 0) != 0;
}

void filaDespacho::drenar() {
  if (drenando_) return;
  drenando_ = true;
  for (;;) {
    std::function<void()> trabalho;
    {
      std::lock_guard trava(m_);
      if (fila_.empty() || !aberta_) {
        avisada_ = false;
        break;
      }
      trabalho = std::move(fila_.front());
      fila_.pop_front();
    }
    try {
      trabalho();
    } catch (...) {
      // Work reports through its own means; nothing may unwind into the message loop.
    }
  }
  drenando_ = false;
}

void filaDespacho::fechar() {
  std::deque<std::function<void()>> descartadas;
  std::lock_guard trava(m_);
  aberta_ = false;
  descartadas.swap(fila_);
}

}  // namespace brasaforte
