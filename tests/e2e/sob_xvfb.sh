#!/bin/sh
# Runs one test program on a private X display (xvfb-run -a picks a free one) with a HOME of its own,
# removed afterwards. Software GL under Xvfb paints a blank web view unless compositing is off.
# -noreset: an updated launcher ends just as the one it started connects; left without clients, Xvfb
# would reset and drop the newcomer's connection, which then finds no display.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/brasaforte-e2e-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
HOME=$home WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
