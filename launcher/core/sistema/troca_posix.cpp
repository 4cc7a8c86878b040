// The executable swap of the self-update: puts the verified `.new` in the executable's place and keeps the
// previous executable as `.old`. Touches only `exe`, `exe.old` and `novo`, all in one folder.
//
// The path `exe` is never emptied: the old executable is given a second name (`.old`) instead of being
// moved, and a single rename(2) replaces `exe` by the new one. What a crash leaves at each step:
//   1. deleting `.old`:              `exe` old; a leftover `.old` is deleted again at the next start.
//   2. checking and syncing `.new`:  `exe` old; `.new` complete (the download had finished), kept.
//   3. `.old` as a link or a copy:   `exe` old; `.old` is a link to it, or a partial copy that the next
//                                    start deletes; `.new` kept.
//   4. rename `.new` over `exe`:     atomic: `exe` is either the old or the new executable, each whole
//                                    (the new one's bytes were synced in step 2, before its name moved).
//   5. syncing the folder:           before it completes, a power cut (not a mere process kill) may bring
//                                    back the old directory state: `exe` old, `.new` present, no `.old`;
//                                    the next update downloads again. After it, the swap is durable.
// What does not survive: nothing written by an unfinished copy in step 3, and, on power loss before step 5,
// the swap itself.
//
// Names are never followed: `.old` is made by link(2) or an exclusive create, and `.new` is installed
// only while its name still names the very file the download wrote (checked by device and file number,
// before and after the rename), so a link or another file planted in the folder is never installed.
#include <sys/stat.h>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "texto.hpp"

namespace brasaforte {

namespace {

// The running executable's image, readable even after every name of it is gone.
constexpr const char* imagemPropria = "/proc/self/exe";

// Whether the entry `p` (not followed) is the file `imagem` names (followed).
bool mesmoArquivo(const std::filesystem::path& p, const char* imagem) {
  struct stat a{}, b{};
  return ::lstat(p.c_str(), &a) == 0 && ::stat(imagem, &b) == 0 && S_ISREG(a.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string trocado(const std::filesystem::path& p) {
  return "erro ao instalar " + textoDoCaminho(p) + ": o arquivo baixado foi trocado por outro";
}
}  // namespace

resultado<void> substituirExe(const std::filesystem::path& exe, arquivo novo) {
  std::filesystem::path velho = exe;
  velho += ".old";
  (void)liberar(velho);  // best effort: a leftover that cannot go makes step 3 fail cleanly

  const std::filesystem::path caminhoNovo = novo.caminho();
  if (!novo.aindaNoLugar()) return falha(trocado(caminhoNovo));
  if (auto s = novo.sincronizar(); !s) return s;

  if (auto d = duplicar(exe, velho); !d) {
    if (novo.aindaNoLugar()) (void)apagar(caminhoNovo);  // still locked: ours to delete
    return falha(d.error());
  }
  // The executable was never moved: when this fails it is untouched, and `.new` stays for a later try.
  if (auto r = renomear(caminhoNovo, exe); !r) return r;
  if (!novo.nomeadoPor(exe)) {
    // Another file took `.new`'s name between the check and the rename: put the previous one back.
    (void)renomear(velho, exe);
    return falha(trocado(caminhoNovo));
  }
  // A file open for writing cannot be started (ETXTBSY): the restart comes right after this.
  (void)novo.fechar();

  // The swap has happened and is what the restart will run; a folder that cannot be synced only weakens
  // durability across a power cut, so it is not reported as a failed installation.
  (void)sincronizarPasta(exe.parent_path());
  return {};
}

resultado<void> desfazerTroca(const std::filesystem::path& exe) {
  std::filesystem::path velho = exe;
  velho += ".old";
  // `.old` is a second name (or a synced copy) of the previous executable: one rename(2) puts it back.
  // Whatever the new launcher did to it meanwhile (a release that tidies `.old` at its start), the
  // previous executable is still this process's own image, which the kernel keeps whole while it runs:
  // `.old` is made again from that image first.
  if (!mesmoArquivo(velho, imagemPropria)) {
    (void)liberar(velho);
    if (auto c = copiarSincronizado(imagemPropria, velho); !c) return c;
  }
  if (auto r = renomear(velho, exe); !r) return r;
  (void)sincronizarPasta(exe.parent_path());
  return {};
}

}  // namespace brasaforte
