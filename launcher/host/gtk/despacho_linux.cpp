// The dispatch queue on the GLib default main context (despacho_linux.hpp).
//
// One idle source at a time drains the whole queue in order. It runs at G_PRIORITY_DEFAULT, above GTK's
// redraw and resize priorities, so that a window being moved or resized does not hold it back; on X11
// moving is done by the window manager and the loop keeps turning meanwhile.
#include "despacho_linux.hpp"

#include <glib.h>

namespace brasaforte {

namespace {
// Hands the source's owner from the dispatching thread to the loop's thread. GLib's own locking would
// do, but it is invisible to ThreadSanitizer (GLib is not instrumented); this lock makes it explicit.
std::mutex entrega;
}  // namespace

void filaDespacho::despachar(std::function<void()> trabalho) {
  {
    std::lock_guard trava(m_);
    if (!aberta_) return;
    fila_.push_back(std::move(trabalho));
    if (agendada_) return;
    agendada_ = true;
  }
  // The source keeps the queue alive until it has run, even after the window is gone.
  std::shared_ptr<filaDespacho>* dono;
  {
    std::lock_guard trava(entrega);
    dono = new std::shared_ptr<filaDespacho>(shared_from_this());
  }
  GSource* fonte = g_idle_source_new();
  g_source_set_priority(fonte, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      fonte,
      [](gpointer dados) -> gboolean {
        std::shared_ptr<filaDespacho> fila;
        {
          std::lock_guard trava(entrega);
          fila = *static_cast<std::shared_ptr<filaDespacho>*>(dados);
        }
        fila->drenar();
        return G_SOURCE_REMOVE;
      },
      dono, [](gpointer dados) {
        std::lock_guard trava(entrega);
        delete static_cast<std::shared_ptr<filaDespacho>*>(dados);
      });
  g_source_attach(fonte, g_main_context_default());
  g_source_unref(fonte);
}

void filaDespacho::drenar() {
  std::deque<std::function<void()>> lote;
  {
    std::lock_guard trava(m_);
    lote.swap(fila_);
    agendada_ = false;
  }
  // Work queued while this batch runs goes into a new batch, after this one: the order holds.
  for (auto& trabalho : lote) {
    {
      std::lock_guard trava(m_);
      if (!aberta_) return;  // a piece of work closed the window
    }
    try {
      trabalho();
    } catch (...) {
      // Nothing may unwind into the GLib main loop.
    }
  }
}

void filaDespacho::fechar() {
  std::deque<std::function<void()>> descartadas;
  std::lock_guard trava(m_);
  aberta_ = false;
  descartadas.swap(fila_);
}

}  // namespace brasaforte
