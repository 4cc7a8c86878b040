#!/bin/sh
# Runs a test program under a fresh X server of 1920x1080 (another size with --tela LARGURAxALTURA; or,
# with --sem-tela, with no display at all), with a throw-away HOME and XDG folders and no proxy
# variables (tests that need one set it themselves).
# With --rede-propria first, all of it runs in a network namespace of its own where only loopback is
# up: whatever the program sends outside 127.0.0.1 fails at once instead of leaving the machine.
set -eu
if [ "${1:-}" = "--rede-propria" ]; then
  shift
  exec sh "$(dirname "$0")/../so_loopback.sh" sh "$0" "$@"
fi
sem_tela=0
tela=1920x1080
if [ "${1:-}" = "--sem-tela" ]; then sem_tela=1; shift; fi
if [ "${1:-}" = "--tela" ]; then tela=$2; shift 2; fi
casa=$(mktemp -d)
trap 'rm -rf "$casa"' EXIT
mkdir -p "$casa/config" "$casa/cache" "$casa/dados" "$casa/execucao"
chmod 700 "$casa/execucao"
export HOME="$casa" XDG_CONFIG_HOME="$casa/config" XDG_CACHE_HOME="$casa/cache" XDG_DATA_HOME="$casa/dados"
export XDG_RUNTIME_DIR="$casa/execucao" NO_AT_BRIDGE=1
# Software GL under Xvfb shows a blank page unless compositing is off; tests only.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
# ThreadSanitizer builds only; tests/tsan.supp says why. It comes last: the last suppressions= counts.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/tsan.supp"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
if [ "$sem_tela" = 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
  "$@"
else
  xvfb-run -a -s "-screen 0 ${tela}x24 -noreset" "$@"
fi
