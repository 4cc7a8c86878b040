#!/bin/sh
# Runs a Windows test program with the Linux stand-in site beside it:
#   com_site.sh <standin> <certificados> <comando...>
# With BRASAFORTE_SITE_FOLHA set (host-errado, expirada, autoassinada), the site shows that bad leaf.
# The site serves a fresh folder (named to the program as BRASAFORTE_SITE_PASTA, on drive Z:) through
# its CONNECT proxy, which HTTPS_PROXY names as WinHTTP wants it (host:port). A recording xdg-open comes
# first in PATH: under Wine the shell's URL handler ends there (BRASAFORTE_XDG_REGISTRO).
# The site's certificates are made here on first use (one run at a time makes them), so that building the
# Windows executables never needs the Linux build.
set -eu
standin=$1
certificados=$2
shift 2
[ -x "$standin" ] || { echo "com_site: falta $standin: construa antes a versão Linux (make build)" >&2; exit 1; }
mkdir -p "$(dirname "$certificados")"
flock "$certificados.trava" sh -c 'test -f "$2/ca-extra.pem" || "$1" certificados "$2" >/dev/null' sh "$standin" "$certificados"
tmp=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/site" "$tmp/bin"
cat > "$tmp/bin/xdg-open" <<FIM
#!/bin/sh
printf '%s\n' "\$1" > "$tmp/xdg.txt"
FIM
chmod +x "$tmp/bin/xdg-open"
# The log exists before the site starts: the loop below may read it before the site's shell opens it.
: > "$tmp/site.log"
"$standin" servir --pasta "$tmp/site" --certificados "$certificados" ${BRASAFORTE_SITE_FOLHA:+--folha "$BRASAFORTE_SITE_FOLHA"} \
  >"$tmp/site.log" 2>&1 </dev/null &
pid=$!
proxy=""
for _ in $(seq 1 100); do
  proxy=$(sed -n '1s/.*proxy=\([0-9]*\).*/\1/p' "$tmp/site.log")
  [ -n "$proxy" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$proxy" ] || { echo "com_site: o site local não iniciou" >&2; cat "$tmp/site.log" >&2; exit 1; }
export HTTPS_PROXY="127.0.0.1:$proxy" BRASAFORTE_SITE_PASTA="Z:$tmp/site" BRASAFORTE_XDG_REGISTRO="Z:$tmp/xdg.txt"
export PATH="$tmp/bin:$PATH"
"$@"
