#!/bin/sh
# Runs one installer test in a Wine prefix made fresh for it, on a private X display, with the Linux
# stand-in site beside it: `sob_wine_limpo.sh <standin> <certificados> <prefixo> <programa> [args]`.
# HOME is a throw-away folder too: Wine links the prefix's Desktop to it and writes its menu entries
# there, so a shortcut the installer makes never reaches the machine's real desktop or menus.
set -eu
standin=$1
certificados=$2
prefixo=$3
shift 3
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../.." && pwd)
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
sh "$raiz/scripts/wine" "$prefixo" --parar
rm -rf "$prefixo" "$prefixo.trava"
casa=$(mktemp -d)
# A prefix (some 700 MB) goes with a passing run; after a failure it stays for a look, and the next run
# replaces it.
status=1
# The ended wineserver still writes the prefix's registry files as it goes: waited for first.
trap 'sh "$raiz/scripts/wine" "$prefixo" --parar; WINEPREFIX="$prefixo" wineserver -w 2>/dev/null || true
      rm -rf "$casa" 2>/dev/null || true
      [ "$status" != 0 ] || rm -rf "$prefixo" "$prefixo.trava" 2>/dev/null || true' EXIT
export HOME="$casa"
unset XDG_DESKTOP_DIR XDG_CONFIG_HOME XDG_DATA_HOME
status=0
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  sh "$aqui/../windows/com_site.sh" "$standin" "$certificados" sh "$raiz/scripts/wine" "$prefixo" "$@" || status=$?
exit $status
