#!/bin/sh
# Runs a Windows test program under Wine on a private X display: `sob_wine.sh <prefixo> <programa> [args]`.
# The screen is 1920 × 1080 unless TELA says otherwise (e.g. TELA=1280x720).
# No proxy variables reach it (tests that need them set them for the launcher they start). The prefix's
# wineserver is ended afterwards: the next run starts on a new display, which a server kept alive would
# not know.
set -eu
prefixo=$1
shift
raiz=$(cd "$(dirname "$0")/../.." && pwd)
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
status=0
xvfb-run -a -s "-screen 0 ${TELA:-1920x1080}x24 -noreset" sh "$raiz/scripts/wine" "$prefixo" "$@" || status=$?
sh "$raiz/scripts/wine" "$prefixo" --parar
exit $status
