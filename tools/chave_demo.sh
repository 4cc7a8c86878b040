#!/bin/sh
# The demo's signing key, made once per build folder: chave_demo.sh TOOL DIR writes DIR/chave-privada.pem
# (0600) with the publisher's tool, keeps the public key in DIR/publica.txt, and DIR/publica.inc as the
# string literal the demo launchers are compiled with. An existing key is kept.
set -eu
ferramenta=$1
pasta=$2
mkdir -p "$pasta"
if [ ! -f "$pasta/chave-privada.pem" ]; then
  "$ferramenta" chaves "$pasta" >"$pasta/publica.txt.tmp"
  mv "$pasta/publica.txt.tmp" "$pasta/publica.txt"
fi
printf '"%s"\n' "$(cat "$pasta/publica.txt")" >"$pasta/publica.inc"
