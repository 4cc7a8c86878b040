// The executable swap on Windows (atualizacao.hpp), by the system's own steps: Windows lets a running
// executable be renamed but not replaced or deleted, so the running one is moved aside as `.old` and
// the verified `.new` moved into its name. Touches only `exe`, `exe.old` and the downloaded file, all in
// one folder; names are never followed (arquivos_win32.cpp).
//
// What a crash leaves at each step:
//   1. freeing `.old`:               `exe` old; a leftover `.old` that is still running stays until a
//                                    later start deletes it.
//   2. checking and flushing `.new`: `exe` old; `.new` complete, kept.
//   3. rename `exe` → `.old`:        `exe` missing for the moment until step 4; `.old` the old launcher,
//                                    `.new` the new one, each whole. A crash here needs the player to
//                                    start either by hand: the window is the length of one rename.
//   4. rename `.new` → `exe`:        `exe` the new launcher; `.old` deleted at its start.
#include <windows.h>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "texto.hpp"

namespace brasaforte {

namespace {
std::string trocado(const std::filesystem::path& p) {
  return "erro ao instalar " + textoDoCaminho(p) + ": o arquivo baixado foi trocado por outro";
}
}  // namespace

resultado<void> substituirExe(const std::filesystem::path& exe, arquivo novo) {
  std::filesystem::path velho = exe;
  velho += ".old";
  (void)liberar(velho);  // a previous launcher still running holds it: step 3 then fails cleanly

  const std::filesystem::path caminhoNovo = novo.caminho();
  if (!novo.aindaNoLugar()) return falha(trocado(caminhoNovo));
  if (auto s = novo.sincronizar(); !s) return s;

  // The running executable is set aside; when that fails it is untouched, and the download goes.
  if (auto r = renomear(exe, velho); !r) {
    if (novo.aindaNoLugar()) (void)apagar(caminhoNovo);  // still locked: ours to delete
    return r;
  }
  if (auto r = renomear(caminhoNovo, exe); !r) {
    (void)renomear(velho, exe);  // put the previous executable back; `.new` stays for a later try
    return r;
  }
  if (!novo.nomeadoPor(exe)) {
    // Another file took `.new`'s name between the check and the rename: the previous one goes back.
    (void)renomear(velho, exe);
    return falha(trocado(caminhoNovo));
  }
  // The restart runs the file at `exe`: our handle (and its lock) goes first.
  if (auto f = novo.fechar(); !f) return f;
  return {};
}

resultado<void> desfazerTroca(const std::filesystem::path& exe) {
  std::filesystem::path velho = exe;
  velho += ".old";
  // One MoveFileExW that replaces the new executable: `exe` is never missing. `.old` may be the running
  // launcher itself, which Windows lets move. The new one has just ended; its image may stay mapped for a
  // moment after its process handle is signalled, so a refused replace is tried again, briefly.
  resultado<void> r;
  for (int tentativa = 0; tentativa < 50; ++tentativa) {
    r = renomear(velho, exe);
    if (r) return r;
    Sleep(100);
  }
  return r;
}

}  // namespace brasaforte
