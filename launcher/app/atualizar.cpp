// The update job: manifest → download and verify → check that the file is a program for this machine →
// swap → start the new launcher and wait for it to confirm → end this launcher's loop, or put the previous
// executable back when the new one does not come up. Reads and writes the record of refused releases in
// the data folder.
// Runs on its own thread; reaches the window only through emit and the dispatch queue.
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app.hpp"
#include "arquivos.hpp"
#include "assinatura.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "emit.hpp"
#include "formato.hpp"
#include "janela.hpp"
#include "lancamentos.hpp"
#include "progresso.hpp"
#include "registro_apps.hpp"
#include "reinicio.hpp"
#include "sha256.hpp"
#include "versao.hpp"

namespace brasaforte {

namespace {
constexpr auto pausaAntesDeSair = std::chrono::milliseconds(200);  // after the new launcher confirmed
// How long the old launcher's browser may take to let go of the profile folder for the new launcher.
constexpr auto esperaPerfil = std::chrono::seconds(10);
}

app::desfecho app::atualizar() const {
  // Without the executable's own path there is nothing to swap: its download and the set-aside file
  // would land in whatever folder the launcher was started from.
  if (exe.empty()) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return desfecho::nada;
  }
  auto manifesto = lerVersao(http, urlVersao);
  if (!manifesto || !versaoMaior(manifesto->Versao, versaoAtual) || !urlAtualizacaoOk(manifesto->URL, hostOficial)) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return desfecho::nada;
  }
  // A build with a signing key installs only what that key signed: the site alone cannot publish a
  // release. Checked before anything else is done for the release, so an unsigned one costs nothing.
  if (auto a = conferirAssinatura(*manifesto, chaveAtualizacao); !a) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível atualizar o launcher: " + a.error()});
    return desfecho::falhou;
  }
  // A release refused before (it cannot run here), or whose file is this very executable, is not an
  // update: the second would otherwise make every start download and restart into the same launcher.
  const lancamento esta{manifesto->Versao, manifesto->SHA256};
  if (jaRecusado(dataDir, esta)) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return desfecho::nada;
  }
  if (auto proprio = sha256Arquivo(exe); proprio && *proprio == manifesto->SHA256) {
    emit(*this, "onAtualizacao", {"ok", ""});
    return desfecho::nada;
  }
  // A refusal that cannot be written down would bring the same download back at every start.
  if (auto g = registroGravavel(dataDir); !g) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível atualizar o launcher: " + g.error()});
    return desfecho::falhou;
  }
  emit(*this, "onAtualizacao", {"baixando", manifesto->Versao});

  // The swap needs the name `.old`: free it now rather than after a long download. A folder with contents
  // would stay in the way; anything else that resists (a file still in use) the swap tries again.
  auto velho = exe;
  velho += ".old";
  std::error_code ec;
  if (auto l = liberar(velho); !l && std::filesystem::is_directory(std::filesystem::symlink_status(velho, ec))) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível instalar a atualização: " + l.error()});
    return desfecho::falhou;
  }
  auto novo = exe;
  novo += ".new";
  // Called on the transfer thread, already paced: emit only queues the script for the window.
  const avisoProgresso progresso = [this](std::int64_t recebidos, std::int64_t total) {
    emit(*this, "onAtualizacao", {"progresso", detalheProgresso(recebidos, total)});
  };
  auto baixado = baixarVerificado(http, manifesto->URL, manifesto->SHA256, novo, progresso);
  if (!baixado) {
    emit(*this, "onAtualizacao", {"erro", "Não foi possível atualizar o launcher: " + baixado.error()});
    return desfecho::falhou;
  }
  // A file that is not a program for this system and processor, or one the system cannot map, would leave
  // the player without a launcher: it is refused before anything is swapped, and never downloaded again.
  // A failure of our own past this point (reading the file, the swap) is not the release's fault, but
  // would repeat the whole download at every start: the release is set aside too, until the next one.
  auto inicio = baixado->lerInicio(bytesFormato);
  auto tamanho = baixado->tamanho();
  resultado<void> programa = !inicio ? falha(inicio.error())
                             : !tamanho ? falha(tamanho.error())
                                        : programaDaqui({*inicio, *tamanho});
  if (!programa) {
    if (baixado->aindaNoLugar()) (void)apagar(novo);
    (void)baixado->fechar();
    (void)registrarRecusado(dataDir, esta);
    emit(*this, "onAtualizacao", {"erro", "Não foi possível instalar a atualização: " + programa.error()});
    return desfecho::falhou;
  }
  if (auto r = substituirExe(exe, std::move(*baixado)); !r) {
    (void)registrarRecusado(dataDir, esta);
    emit(*this, "onAtualizacao", {"erro", "Não foi possível instalar a atualização: " + r.error()});
    return desfecho::falhou;
  }
  // A browser serves one profile folder, and refuses a second process whose options differ for as long as
  // it lives: the new launcher (which may start its browser otherwise) gets the folder free. The window
  // shows its background meanwhile, and gets its page back if the new launcher does not stay.
  if (w != nullptr) (void)w->soltarNavegador(esperaPerfil);
  // Until the new launcher confirms, `.old` is held locked: a game window started from this page, or a
  // second launcher, starts from the new file and must leave it for the way back.
  auto guarda = abrirTravado(velho);
  auto sucessor = iniciarSucessor(exe, exe.parent_path());
  // This launcher ends only once the new one has shown its window and its page has reached the host.
  const auto resposta = sucessor ? sucessor->aguardar(esperaConfirmacao) : respostaSucessor::saiu;
  if (resposta == respostaSucessor::confirmou) {
    std::this_thread::sleep_for(pausaAntesDeSair);
    if (w != nullptr) w->terminar();
    return desfecho::instalado;
  }
  // It could not be started, ended, or stayed silent: it goes, and the previous executable takes its
  // name back.
  if (sucessor) sucessor->encerrar();
  if (w != nullptr) w->retomarNavegador();
  const std::string continua = "A nova versão não abriu; o launcher continua na versão " + std::string(versaoAtual) + ".";
  // The lock goes first (Windows renames no file that another handle of ours holds without sharing);
  // whatever takes `.old` meanwhile, the way back makes it again from this launcher's own image.
  if (guarda) (void)guarda->fechar();
  auto d = desfazerTroca(exe);
  if (!d) {
    emit(*this, "onAtualizacao", {"erro", "A nova versão não abriu, e não foi possível voltar à versão " +
                                              std::string(versaoAtual) + ": " + d.error()});
    return desfecho::falhou;
  }
  // Only a release that failed by itself is refused for good; one that found the profile folder still
  // held is tried again at the next start.
  if (resposta != respostaSucessor::perfilOcupado) (void)registrarRecusado(dataDir, esta);
  // The new launcher may have written its version into the installer's record before it failed.
  anotarVersaoInstalada(exe, versaoAtual);
  emit(*this, "onAtualizacao", {"erro", continua});
  return desfecho::falhou;
}

}  // namespace brasaforte
