#!/bin/sh
# Writes the figures of one `bench/run` into bench/RESULTS.md, between the two marker lines, with the
# machine, the date, the versions and the command; what is written by hand outside the markers stays.
# Usage: bench/resultados.sh <RESULTS.md> <output of the run> <command line>
set -eu

destino=$1
saida=$2
comando=$3
inicio='<!-- medidas: início (escrito por bench/run) -->'
fim='<!-- medidas: fim -->'

novo=$(mktemp "${TMPDIR:-/tmp}/brasaforte-resultados-XXXXXX")
trap 'rm -f "$novo" "$novo.md"' EXIT
{
  echo "$inicio"
  echo "## Última execução"
  echo
  echo "- data: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- comando: \`$comando\`"
  echo "- commit: $(git -C "$(dirname "$destino")" rev-parse --short HEAD 2>/dev/null || echo '?')"
  echo "- máquina: $(nproc) núcleos, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) de memória;" \
    "compartilhada com outros engenheiros compilando e testando ao mesmo tempo (carga média ao fim: $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "- WebKitGTK $(pkg-config --modversion webkit2gtk-4.1 2>/dev/null || echo '?')" \
    "(pacote $(dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0 2>/dev/null || echo '?')), $(nginx -v 2>&1 | sed 's/^nginx version: //')," \
    "wrk $(dpkg-query -W -f='${Version}' wrk 2>/dev/null || echo '?'), Xvfb com WEBKIT_DISABLE_COMPOSITING_MODE=1 nos dois lados"
  echo
  echo '```'
  cat "$saida"
  echo '```'
  echo "$fim"
} >"$novo"

if [ -f "$destino" ] && grep -qF "$inicio" "$destino" && grep -qF "$fim" "$destino"; then
  # Replace the block between the markers, keep the rest.
  awk -v inicio="$inicio" -v fim="$fim" -v novo="$novo" '
    $0 == inicio { while ((getline l < novo) > 0) print l; pular = 1; next }
    $0 == fim { pular = 0; next }
    !pular { print }' "$destino" >"$novo.md"
else
  { echo "# Benchmarks"; echo; cat "$novo"; } >"$novo.md"
fi
mv "$novo.md" "$destino"
