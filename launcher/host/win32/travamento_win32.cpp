// A page whose render process stops responding (travamento_win32.hpp).
#include "travamento_win32.hpp"

#include "pergunta_win32.hpp"

namespace brasaforte {

namespace {

// Reports in a row before the question: the first may be a page busy for a moment.
constexpr int relatosAntesDaPergunta = 2;
// A report this long after the one before starts a new count: the page had come back meanwhile.
constexpr ULONGLONG intervaloDeUmaParada = 20000;  // ms

}  // namespace

paginaTravada::paginaTravada(HWND dono, std::shared_ptr<filaDespacho> fila, ICoreWebView2* vista)
    : dono_(dono), fila_(std::move(fila)), e_(std::make_shared<estado>()) {
  e_->vista = comPtr<ICoreWebView2>::compartilhar(vista);
}

void paginaTravada::relatar() {
  const ULONGLONG agora = GetTickCount64();
  if (e_->ultimo != 0 && agora - e_->ultimo > intervaloDeUmaParada) e_->relatos = 0;
  e_->ultimo = agora;
  if (e_->perguntando || ++e_->relatos < relatosAntesDaPergunta) return;
  e_->perguntando = true;
  // Asked from the loop, not inside the runtime's event.
  fila_->despachar([dono = dono_, fraco = std::weak_ptr(e_)] {
    // Waiting is the default: a key pressed by chance keeps the game's state.
    const bool recarregar =
        !perguntar(dono, "A página não responde. Aguardar ou recarregar?", "Aguardar", "Recarregar", true);
    const auto e = fraco.lock();
    if (!e) return;
    e->perguntando = false;
    e->relatos = 0;
    e->ultimo = 0;
    if (recarregar && e->vista) e->vista->Reload();
  });
}

void paginaTravada::recomecar() {
  e_->relatos = 0;
  e_->ultimo = 0;
}

}  // namespace brasaforte
