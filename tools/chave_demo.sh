#!/bin/sh
# The demo's signing key, made once per build folder: chave_demo.sh TOOL DIR writes DIR/chave-privada.pem
# (0600) with the publisher's tool, keeps the public key in DIR/publica.txt, and DIR/publica.inc as the
# string literal the demo launchers are compiled with. An existing key is kept; one the tool can no
# longer read (a key of an older scheme) is the demo's own throwaway key and is made afresh.
set -eu
ferramenta=$1
pasta=$2
mkdir -p "$pasta"
if [ -f "$pasta/chave-privada.pem" ] && ! "$ferramenta" chave-publica "$pasta/chave-privada.pem" >"$pasta/publica.txt.tmp" 2>/dev/null; then
  rm -f "$pasta/chave-privada.pem"
fi
if [ ! -f "$pasta/chave-privada.pem" ]; then
  "$ferramenta" chaves "$pasta" >"$pasta/publica.txt.tmp"
fi
mv "$pasta/publica.txt.tmp" "$pasta/publica.txt"
printf '"%s"\n' "$(cat "$pasta/publica.txt")" >"$pasta/publica.inc"
