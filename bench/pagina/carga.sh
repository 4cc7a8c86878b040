#!/bin/sh
# Page server under load: the launcher's servidorPagina (through bench_servidor) and nginx serving the
# same files from a folder on loopback, each hit by `wrk -t2 -c$CONEXOES -d${DURACAO}s` on "/" and on
# "/logo.png", alternating, $RODADAS_CARGA rounds (default 3); prints the median requests per second,
# the errors (socket errors plus answers outside 2xx/3xx) and the ratio launcher / nginx.
# nginx runs one worker, as the page server runs one thread; access log off, sendfile on.
# Usage: bench/pagina/carga.sh <bench_servidor>
set -eu

servidor_exe=$1
rodadas=${RODADAS_CARGA:-3}
duracao=${DURACAO:-10}
conexoes=${CONEXOES:-16}
trabalho=$(mktemp -d "${TMPDIR:-/tmp}/brasaforte-bench-carga-XXXXXX")
chmod 755 "$trabalho"  # nginx's worker drops root and must read the files
servidor_pid=""
nginx_pid=""
encerrar() {
  [ -n "$servidor_pid" ] && kill "$servidor_pid" 2>/dev/null && wait "$servidor_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$trabalho"
}
trap encerrar EXIT INT TERM

# The launcher's server; it also writes its embedded files for nginx, so both serve the same bytes.
"$servidor_exe" "$trabalho/www" >"$trabalho/servidor.txt" &
servidor_pid=$!
i=0
until grep -q '^porta=' "$trabalho/servidor.txt" 2>/dev/null; do
  i=$((i + 1))
  [ $i -le 300 ] || { echo "carga: o servidor da página não iniciou" >&2; exit 1; }
  sleep 0.1
done
porta_l=$(sed -n 's/^porta=//p' "$trabalho/servidor.txt")
chmod -R a+rX "$trabalho/www"

porta_n=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$trabalho/temp"
cat >"$trabalho/nginx.conf" <<FIM
worker_processes 1;
daemon off;
pid $trabalho/nginx.pid;
error_log $trabalho/erro.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $trabalho/temp;
  types { text/html html; image/png png; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$porta_n;
    root $trabalho/www;
    index index.html;
  }
}
FIM
nginx -p "$trabalho" -c "$trabalho/nginx.conf" -e "$trabalho/erro.log" &
nginx_pid=$!
i=0
until curl -s -o /dev/null "http://127.0.0.1:$porta_n/"; do
  i=$((i + 1))
  [ $i -le 100 ] || { echo "carga: o nginx não iniciou" >&2; cat "$trabalho/erro.log" >&2; exit 1; }
  sleep 0.1
done

# One wrk run: prints "<requests per second> <errors>".
carga() {
  wrk -t2 -c"$conexoes" -d"${duracao}s" "$1" | awk '
    /^Requests\/sec:/ { rps = $2 }
    /Socket errors:/ { gsub(",", ""); erros += $4 + $6 + $8 + $10 }
    /Non-2xx or 3xx responses:/ { erros += $NF }
    END { printf "%.0f %d\n", rps, erros + 0 }'
}
mediana() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for caminho in / /logo.png; do
  arq=$(echo "$caminho" | tr '/.' '__')
  : >"$trabalho/l$arq"; : >"$trabalho/n$arq"
  n=1
  while [ $n -le "$rodadas" ]; do
    carga "http://127.0.0.1:$porta_l$caminho" >>"$trabalho/l$arq"
    carga "http://127.0.0.1:$porta_n$caminho" >>"$trabalho/n$arq"
    n=$((n + 1))
  done
done

echo "servidor da página sob carga (wrk -t2 -c$conexoes -d${duracao}s, loopback), mediana de $rodadas rodadas:"
printf '  %-12s %16s %8s %16s %8s %10s\n' caminho "launcher req/s" erros "nginx req/s" erros razão
for caminho in / /logo.png; do
  arq=$(echo "$caminho" | tr '/.' '__')
  l=$(cut -d' ' -f1 "$trabalho/l$arq" | mediana)
  n=$(cut -d' ' -f1 "$trabalho/n$arq" | mediana)
  el=$(awk '{ s += $2 } END { print s + 0 }' "$trabalho/l$arq")
  en=$(awk '{ s += $2 } END { print s + 0 }' "$trabalho/n$arq")
  printf '  %-12s %16s %8s %16s %8s %10s\n' "$caminho" "$l" "$el" "$n" "$en" \
    "$(echo "$l $n" | awk '{ printf "%.3f", $1 / $2 }')"
done
echo "  (erros: soma das rodadas, erros de socket mais respostas fora de 2xx/3xx; nginx com 1 worker, como o servidor tem 1 thread)"
