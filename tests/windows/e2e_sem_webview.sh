#!/bin/sh
# Brasaforte.exe under Wine and Xvfb, where no WebView2 runtime exists: with no argument and with
# --jogar it must show the missing-runtime box of its mode, titled "Brasaforte", and exit with status 1
# once OK is clicked; the `.old` beside it is gone and the data folder exists under LOCALAPPDATA.
#   e2e_sem_webview.sh <Brasaforte.exe> <ler_caixa.exe> <prefixo>
# The prefix is its own and booted under this test's display. Xvfb has no window manager, so keys never
# reach the box: ler_caixa presses its OK button once it has read it.
set -eu
exe=$1
ler=$2
prefixo=$3
aqui=$(cd "$(dirname "$0")" && pwd)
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
rodar() {  # modo texto-esperado [args]
  modo=$1
  esperado=$2
  shift 2
  echo velho > "$pasta/Brasaforte.exe.old"
  # `|| st=$?`: under set -e the expected status 1 would end the subshell before it is written.
  ( st=0; $wine "$pasta/Brasaforte.exe" "$@" </dev/null >/dev/null 2>&1 || st=$?; echo "$st" > "$tmp/status" ) &
  # Wine's console may end lines with CR LF.
  lido=$($wine "$ler" 2>/dev/null </dev/null | tr -d '\r')
  [ -n "$lido" ] || { echo "$modo: nenhuma caixa de erro apareceu" >&2; falhas=1; return; }
  for _ in $(seq 1 150); do [ -s "$tmp/status" ] && break; sleep 0.2; done
  status=$(cat "$tmp/status" 2>/dev/null || echo "nenhum")
  rm -f "$tmp/status"
  if [ "$lido" != "caixa de erro
$esperado" ]; then echo "$modo: caixa diferente do esperado:" >&2; printf '%s\n' "$lido" >&2; falhas=1; fi
  [ "$status" = 1 ] || { echo "$modo: status de saída $status, esperado 1" >&2; falhas=1; }
  [ ! -e "$pasta/Brasaforte.exe.old" ] || { echo "$modo: o .old ficou" >&2; falhas=1; }
}

rodar launcher "O launcher precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.
Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft."
rodar jogo "O jogo precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.
Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft." outro --jogar

# Wine gives every program its own LOCALAPPDATA (the prefix's profile), which wins over the caller's.
dados=$(find "$prefixo/drive_c/users" -maxdepth 4 -path '*/AppData/Local/Brasaforte' -type d | head -1)
[ -n "$dados" ] || { echo "a pasta de dados Brasaforte não existe em LOCALAPPDATA" >&2; falhas=1; }
[ "$falhas" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$falhas"
