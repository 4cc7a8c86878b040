// The executable swap of the self-update: puts the verified `.new` in the executable's place and keeps the
// previous executable as `.old`. Touches only `exe`, `exe.old` and `novo`, all in one folder.
//
// The path `exe` is never emptied: the old executable is given a second name (`.old`) instead of being
// moved, and a single rename(2) replaces `exe` by the new one. What a crash leaves at each step:
//   1. deleting `.old`:              `exe` old; a leftover `.old` is deleted again at the next start.
//   2. locking and syncing `.new`:   `exe` old; `.new` complete (the download had finished), kept.
//   3. `.old` as a link or a copy:   `exe` old; `.old` is a link to it, or a partial copy that the next
//                                    start deletes; `.new` kept.
//   4. rename `.new` over `exe`:     atomic: `exe` is either the old or the new executable, each whole
//                                    (the new one's bytes were synced in step 2, before its name moved).
//   5. syncing the folder:           before it completes, a power cut (not a mere process kill) may bring
//                                    back the old directory state: `exe` old, `.new` present, no `.old`;
//                                    the next update downloads again. After it, the swap is durable.
// What does not survive: nothing written by an unfinished copy in step 3, and, on power loss before step 5,
// the swap itself.
#include "arquivos.hpp"
#include "atualizacao.hpp"

namespace brasaforte {

resultado<void> substituirExe(const std::filesystem::path& exe, const std::filesystem::path& novo) {
  std::filesystem::path velho = exe;
  velho += ".old";
  (void)apagar(velho);  // best effort: a leftover that cannot go makes step 3 fail cleanly

  // While a download job holds `.new` it is not finished: leave it alone. Holding the lock until we
  // return also keeps a new download from truncating this file under its new name.
  auto trava = abrirTravado(novo, false);
  if (!trava) return falha(trava.error());
  if (auto s = trava->sincronizar(); !s) return s;

  if (auto d = duplicar(exe, velho); !d) {
    (void)apagar(novo);  // deleted while still locked
    return falha(d.error());
  }
  // The executable was never moved: when this fails it is untouched, and `.new` stays for a later try.
  if (auto r = renomear(novo, exe); !r) return r;

  // The swap has happened and is what the restart will run; a folder that cannot be synced only weakens
  // durability across a power cut, so it is not reported as a failed installation.
  (void)sincronizarPasta(exe.parent_path());
  return {};
}

}  // namespace brasaforte
