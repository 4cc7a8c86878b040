#!/bin/sh
# The launcher where 127.0.0.1 cannot be listened on (a network namespace of its own whose loopback has
# no address): the page server cannot start, and the launcher reports it in its error box (with no display,
# on standard error) and exits with status 1, before any window.
#   sem_ouvinte.sh <brasaforte>
set -eu
exe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dono=-n
[ "$(id -u)" -eq 0 ] || dono=-rn
st=0
# Loopback up but without its address: binding 127.0.0.1 fails (a namespace whose loopback was never up
# still lets it be bound).
PATH="$PATH:/usr/sbin:/sbin" unshare $dono sh -c 'ip link set lo up && ip addr del 127.0.0.1/8 dev lo && exec "$@"' sh \
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp" LOCALAPPDATA="$tmp" "$exe" </dev/null >"$tmp/saida" 2>"$tmp/erro" || st=$?
falhas=0
[ "$st" = 1 ] || { echo "status de saída $st, esperado 1" >&2; falhas=1; }
case "$(cat "$tmp/erro")" in
  "Não foi possível iniciar o launcher: não foi possível escutar em 127.0.0.1: "?*) ;;
  *) echo "erro padrão diferente do esperado:" >&2; cat "$tmp/erro" >&2; falhas=1 ;;
esac
[ ! -s "$tmp/saida" ] || { echo "a saída padrão não ficou vazia:" >&2; cat "$tmp/saida" >&2; falhas=1; }
[ "$falhas" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$falhas"
