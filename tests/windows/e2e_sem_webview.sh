#!/bin/sh
# Brasaforte.exe under Wine and Xvfb, where no WebView2 runtime exists: with no argument and with
# --jogar it must show the missing-runtime box of its mode, titled "Brasaforte", and exit with status 1
# once OK is clicked; the `.old` beside it is gone and the data folder exists under LOCALAPPDATA. An
# argument that only looks like --jogar (capitals, "=x") opens the launcher.
#   e2e_sem_webview.sh <Brasaforte.exe> <ler_caixa.exe> <prefixo> [sem-ouvinte]
# With "sem-ouvinte" everything runs in a network namespace of its own whose loopback has no address, so that
# the page server cannot listen on 127.0.0.1: the launcher shows that failure's box instead, and exits 1.
# The prefix is its own and booted under this test's display. Xvfb has no window manager, so keys never
# reach the box: ler_caixa presses its OK button once it has read it.
set -eu
exe=$1
ler=$2
prefixo=$3
modo=${4:-}
aqui=$(cd "$(dirname "$0")" && pwd)
if [ "$modo" = sem-ouvinte ] && [ -z "${BRASAFORTE_SEM_OUVINTE:-}" ]; then
  dono=-n
  [ "$(id -u)" -eq 0 ] || dono=-rn
  export BRASAFORTE_SEM_OUVINTE=1
  # Loopback up but without its address: binding 127.0.0.1 fails.
  PATH="$PATH:/usr/sbin:/sbin" exec unshare $dono sh -c 'ip link set lo up && ip addr del 127.0.0.1/8 dev lo && exec sh "$@"' \
    sh "$0" "$@"
fi
wine="sh $aqui/../../scripts/wine $prefixo"
tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; $wine --parar; rm -rf "$tmp"' EXIT
numero=$(( 200 + $$ % 500 ))
Xvfb ":$numero" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$numero"
mkdir -p "$tmp/Jogos/Jo$(printf '\303\243')o"
pasta="$tmp/Jogos/Jo$(printf '\303\243')o"
cp "$exe" "$pasta/Brasaforte.exe"

falhas=0
rodar() {  # caso padrão-do-texto [args]
  caso=$1
  esperado=$2
  shift 2
  echo velho > "$pasta/Brasaforte.exe.old"
  # `|| st=$?`: under set -e the expected status 1 would end the subshell before it is written.
  ( st=0; $wine "$pasta/Brasaforte.exe" "$@" </dev/null >/dev/null 2>&1 || st=$?; echo "$st" > "$tmp/status" ) &
  # Wine's console may end lines with CR LF.
  lido=$($wine "$ler" 2>/dev/null </dev/null | tr -d '\r')
  [ -n "$lido" ] || { echo "$caso: nenhuma caixa de erro apareceu" >&2; falhas=1; return; }
  for _ in $(seq 1 150); do [ -s "$tmp/status" ] && break; sleep 0.2; done
  status=$(cat "$tmp/status" 2>/dev/null || echo "nenhum")
  rm -f "$tmp/status"
  # The expected text is a pattern: the listener's error ends in the system's error number.
  # shellcheck disable=SC2254
  case "$lido" in
    "caixa de erro
"$esperado) ;;
    *) echo "$caso: caixa diferente do esperado:" >&2; printf '%s\n' "$lido" >&2; falhas=1 ;;
  esac
  [ "$status" = 1 ] || { echo "$caso: status de saída $status, esperado 1" >&2; falhas=1; }
  [ ! -e "$pasta/Brasaforte.exe.old" ] || { echo "$caso: o .old ficou" >&2; falhas=1; }
}

semLauncher="O launcher precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.
Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft."
if [ "$modo" = sem-ouvinte ]; then
  rodar "launcher sem loopback" "Não foi possível iniciar o launcher: não foi possível escutar em 127.0.0.1: erro [0-9]*"
else
  rodar launcher "$semLauncher"
  rodar jogo "O jogo precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.
Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft." outro --jogar
  rodar "--JOGAR" "$semLauncher" --JOGAR
  rodar "--jogar=x" "$semLauncher" --jogar=x
  rodar "-jogar, jogar" "$semLauncher" -jogar jogar
fi

# Wine gives every program its own LOCALAPPDATA (the prefix's profile), which wins over the caller's.
dados=$(find "$prefixo/drive_c/users" -maxdepth 4 -path '*/AppData/Local/Brasaforte' -type d | head -1)
[ -n "$dados" ] || { echo "a pasta de dados Brasaforte não existe em LOCALAPPDATA" >&2; falhas=1; }
[ "$falhas" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$falhas"
