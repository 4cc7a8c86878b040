#!/bin/sh
# wine_prefixo.sh REPO: scripts/wine on a prefix of its own. The first run boots the prefix and leaves
# its wineserver running (a server Wine starts by itself ends a few seconds after its last program);
# `--parar` ends it; `--parar` again, with no server, is quiet and succeeds. A prefix left without its
# drive C: (where every program ends with "could not load kernel32.dll") is booted again from nothing.
# The first program's output is a pipe that closes when the program ends.
set -eu
repo=$1
tmp=$(mktemp -d)
prefixo=$tmp/prefixo
trap 'sh "$repo/scripts/wine" "$prefixo" --parar >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
falhou=0
falha() { echo "FALHA: $*" >&2; falhou=1; }

# The servers of this prefix: Wine names a server's folder after the prefix's device and inode, and the
# server works in that folder.
servidores() {
  pasta=$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefixo"))
  for pid in $(pgrep -x wineserver64 || true); do
    case $(readlink "/proc/$pid/cwd" 2>/dev/null || true) in */"$pasta") echo "$pid" ;; esac
  done
}

unset DISPLAY
# Through a pipe, as ctest reads a test: Wine's services, started by the first program, would hold the
# pipe open while the server lives.
timeout 120 sh -c "sh '$repo/scripts/wine' '$prefixo' cmd /c exit 0 </dev/null 2>&1 | cat >'$tmp/saida'" ||
  { falha "o primeiro programa falhou, ou a saída dele ficou aberta:"; cat "$tmp/saida" >&2; }
# Longer than a server that is not persistent outlives its last program.
sleep 6
[ -n "$(servidores)" ] || falha "o wineserver do prefixo não ficou de pé"
sh "$repo/scripts/wine" "$prefixo" --parar || falha "--parar falhou"
# The server writes the registry out when it ends (and only now and then before): a booted prefix has it.
[ -f "$prefixo/system.reg" ] || falha "o prefixo não foi iniciado"
[ -z "$(servidores)" ] || falha "o wineserver do prefixo seguiu de pé depois de --parar"
sh "$repo/scripts/wine" "$prefixo" --parar >"$tmp/saida" 2>&1 || falha "--parar sem servidor falhou"
[ ! -s "$tmp/saida" ] || { falha "--parar sem servidor disse:"; cat "$tmp/saida" >&2; }

# Drive C: gone, as a boot cut short leaves it: the next program still runs, on a prefix made anew.
rm "$prefixo/dosdevices/c:"
sh "$repo/scripts/wine" "$prefixo" cmd /c exit 7 </dev/null >"$tmp/saida" 2>&1 && status=0 || status=$?
[ "$status" = 7 ] || { falha "num prefixo sem C: o programa terminou com $status, não 7:"; cat "$tmp/saida" >&2; }
[ -L "$prefixo/dosdevices/c:" ] || falha "o prefixo sem C: não foi refeito"
sh "$repo/scripts/wine" "$prefixo" --parar
exit $falhou
