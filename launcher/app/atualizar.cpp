// The update job: manifest → download and verify → swap → restart → end this launcher's loop.
// Runs on its own thread; reaches the window only through emit and the dispatch queue.
#include <chrono>
#include <thread>
#include <utility>

#include "app.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "emit.hpp"
#include "janela.hpp"
#include "processo.hpp"
#include "versao.hpp"

namespace brasaforte {

namespace {
constexpr auto pausaAntesDeSair = std::chrono::milliseconds(200);  // lets the new launcher start first
}

void app::atualizar() const {
  auto manifesto = lerVersao(http, urlVersao);
  if (!manifesto || !versaoMaior(manifesto->Versao, versaoAtual) || !urlAtualizacaoOk(manifesto->URL, hostOficial)) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return;
  }
  emit(*this, "onAtualizacao", {"baixando", manifesto->Versao});

  auto novo = exe;
  novo += ".new";
  auto baixado = baixarVerificado(http, manifesto->URL, manifesto->SHA256, novo);
  if (!baixado) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível atualizar o launcher: " + baixado.error()});
    return;
  }
  if (auto r = substituirExe(exe, std::move(*baixado)); !r) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível instalar a atualização: " + r.error()});
    return;
  }
  if (!iniciarProcesso(exe, {}, exe.parent_path())) {
    emit(*this, "onAtualizacao", {"erro", "Atualizado, mas não foi possível reabrir. Abra o launcher de novo."});
    return;
  }
  std::this_thread::sleep_for(pausaAntesDeSair);
  if (w != nullptr) w->terminar();
}

}  // namespace brasaforte
