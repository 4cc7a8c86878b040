// The update job: manifest → download and verify → swap → restart → end this launcher's loop. Reads and
// writes the release record in the data folder.
// Runs on its own thread; reaches the window only through emit and the dispatch queue.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "app.hpp"
#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "emit.hpp"
#include "janela.hpp"
#include "lancamentos.hpp"
#include "processo.hpp"
#include "sha256.hpp"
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
  // A release already installed, or whose file is this very executable, is not an update: a manifest
  // ahead of its file would otherwise make every start download and restart into the same launcher.
  const lancamento esta{manifesto->Versao, manifesto->SHA256};
  if (jaInstalado(dataDir, esta)) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return;
  }
  if (auto proprio = sha256Arquivo(exe); proprio && *proprio == manifesto->SHA256) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return;
  }
  emit(*this, "onAtualizacao", {"baixando", manifesto->Versao});

  // The swap needs the name `.old`: free it now rather than after a long download. A folder with contents
  // would stay in the way; anything else that resists (a file still in use) the swap tries again.
  auto velho = exe;
  velho += ".old";
  std::error_code ec;
  if (auto l = liberar(velho); !l && std::filesystem::is_directory(std::filesystem::symlink_status(velho, ec))) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível instalar a atualização: " + l.error()});
    return;
  }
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
  (void)registrarInstalado(dataDir, esta);  // best effort: the digest check above still holds
  if (!iniciarProcesso(exe, {}, exe.parent_path())) {
    emit(*this, "onAtualizacao", {"erro", "Atualizado, mas não foi possível reabrir. Abra o launcher de novo."});
    return;
  }
  std::this_thread::sleep_for(pausaAntesDeSair);
  if (w != nullptr) w->terminar();
}

}  // namespace brasaforte
