// Process entry: builds the application record, tidies what an update left behind, settles the data
// folder, reads launcher.ini, brings the installer's record up to this version, and gives the main
// thread to the window the command line asks for.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "app.hpp"
#include "arquivos.hpp"
#include "argumentos.hpp"
#include "caminhos.hpp"
#include "constantes.hpp"
#include "ini.hpp"
#include "janelas.hpp"
#include "registro_apps.hpp"
#include "reinicio.hpp"

int main(int argc, char** argv) {
  using namespace brasaforte;

  // Never freed: the bridge's worker and an update job read it until the process exits.
  app& a = *new app;
  a.exe = exeAtual();

  // The previous executable set aside by an update; it may still be held by the old process: the
  // next start tries again. A launcher just installed by an update keeps it until it has confirmed that
  // it is up: until then the old launcher may still need it to put itself back (the bridge removes it
  // after the confirmation). Any other launcher started meanwhile (a game window from the old page, a
  // second start) finds it locked by the old launcher and leaves it too.
  std::error_code ec;
  if (!tomarConfirmacao()) {
    auto velho = a.exe;
    velho += ".old";
    (void)apagarSeLivre(velho);
  }

  a.dataDir = pastaBase(a.exe) / "Brasaforte";
  std::filesystem::create_directories(a.dataDir, ec);
  a.cfg.Discord = lerIni(a.exe.parent_path() / "launcher.ini");
  // After a self-update the installer's record still names the version it installed.
  anotarVersaoInstalada(a.exe, versaoAtual);

  bool jogo = false;
  for (const auto& argumento : argumentosDoProcesso(argc, argv)) jogo = jogo || argumento == "--jogar";
  if (jogo)
    janelaJogo(a);
  else
    janelaLauncher(a);
  // The window's loop has ended, and the process ends with it, taking every other task along: an update
  // job or a bridge call may still be running, and neither exit handlers nor static destructors may
  // run under them. Only what was printed is flushed.
  std::fflush(nullptr);
  std::_Exit(0);
}
