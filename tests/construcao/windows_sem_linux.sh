#!/bin/sh
# windows_sem_linux.sh BUILD STANDIN: every command the Windows build's default targets run (ninja's
# own list, whatever is already up to date), read for a step that needs the Linux build: the stand-in
# site program, or the making of its certificates. The product and the players' installer must be
# among what those targets make.
set -eu
build=$1
standin=$2
falhou=0
falha() { echo "FALHA: $*" >&2; falhou=1; }
comandos=$(ninja -C "$build" -t commands all) || { echo "FALHA: ninja -t commands" >&2; exit 1; }
[ -n "$comandos" ] || { echo "FALHA: nenhum comando para all" >&2; exit 1; }
for proibido in "$standin" "standin certificados" "certificados do site local" "construa antes a versão Linux"; do
  if printf '%s\n' "$comandos" | grep -qF -- "$proibido"; then
    falha "a construção do Windows roda \"$proibido\":"
    printf '%s\n' "$comandos" | grep -F -- "$proibido" | head -n 3 >&2
  fi
done
alvos=$(ninja -C "$build" -t targets all)
for saida in Brasaforte.exe "Brasaforte-Setup-"; do
  printf '%s\n' "$alvos" | grep -q "^$saida" || falha "all não faz $saida"
done
exit $falhou
