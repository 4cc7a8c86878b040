#!/bin/sh
# release_test.sh REPO ASSINAR SAIDA: `make release` (scripts/release) into SAIDA with a throwaway key, a
# self-made certificate and a time-stamping authority on loopback, then checks what an operator would
# publish, and installs the published installer under Wine. Works in a temporary folder (the Wine prefix
# and its HOME too) and SAIDA only; the build trees in SAIDA are kept, so that a second run builds only
# what changed.
set -eu
repo=$1
assinar=$2
saida=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falhas=0
falha() {
  echo "FALHA: $*" >&2
  falhas=$((falhas + 1))
}

# ---- Bad requests are refused before anything is built, with a message that says what to do. Run
# without a controlling terminal (setsid), as CI runs it: nothing may wait for a password typed there.
recusa() {  # recusa TEXTO_ESPERADO VAR=VALOR...
  esperado=$1
  shift
  if setsid -w env -u VERSAO -u CHAVE -u CERTIFICADO -u SENHA_CERTIFICADO -u SENHA_ARQUIVO -u TIMESTAMP "$@" \
     SAIDA="$tmp/nada" sh "$repo/scripts/release" >"$tmp/saida.txt" 2>&1 </dev/null; then
    falha "aceito: $*"
  fi
  grep -qF "$esperado" "$tmp/saida.txt" || { falha "$* não disse \"$esperado\":"; cat "$tmp/saida.txt" >&2; }
  [ ! -e "$tmp/nada" ] || falha "$* criou $tmp/nada"
}
recusa "diga a versão: make release VERSAO=" JOBS=1
recusa "VERSAO=1.0.2-beta: são até quatro números" VERSAO=1.0.2-beta
recusa "CHAVE=$tmp/nao-existe.pem: arquivo não encontrado" VERSAO=1.0.2 CHAVE="$tmp/nao-existe.pem"
recusa "diga também CERTIFICADO=cert.pfx" VERSAO=1.0.2 SENHA_ARQUIVO=x
# The password never on make's command line or in the environment; from a file, or the terminal.
: >"$tmp/qualquer.pfx"
recusa "SENHA_CERTIFICADO não é aceita" VERSAO=1.0.2 CERTIFICADO="$tmp/qualquer.pfx" SENHA_CERTIFICADO=x
recusa "SENHA_CERTIFICADO não é aceita" VERSAO=1.0.2 SENHA_CERTIFICADO=
recusa "SENHA_ARQUIVO=$tmp/nao-existe: arquivo não encontrado" VERSAO=1.0.2 CERTIFICADO="$tmp/qualquer.pfx" \
  SENHA_ARQUIVO="$tmp/nao-existe"
recusa "sem terminal para perguntar a senha do certificado: diga SENHA_ARQUIVO=" VERSAO=1.0.2 CERTIFICADO="$tmp/qualquer.pfx"

# Without the dotnet CLI the Windows product would have no WebView2 host: the release refuses, and the
# rest cannot be checked here (skipped).
if ! command -v dotnet >/dev/null 2>&1; then
  recusa "sem o comando dotnet" VERSAO=1.0.2
  [ "$falhas" -eq 0 ] || exit 1
  echo "release: sem o comando dotnet, só a recusa foi conferida"
  exit 77
fi

# ---- The operator's material: a signing key and a code-signing certificate of their own.
"$assinar" chaves "$tmp/chaves" >"$tmp/publica.txt"
publica=$(cat "$tmp/publica.txt")
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Brasaforte Teste/O=Brasaforte" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$tmp/cert.key" -out "$tmp/cert.pem" 2>/dev/null
senha="s3nh a'\$ $$"
printf '%s\n' "$senha" | openssl pkcs12 -export -inkey "$tmp/cert.key" -in "$tmp/cert.pem" -passout stdin -out "$tmp/cert.pfx"
# The operator's password file, as an editor leaves it: one line, its line break, readable by its owner only.
(umask 077 && printf '%s\n' "$senha" >"$tmp/senha")
# osslsigncode, as every program of the release, records what it was given (its arguments and
# environment), and then signs for real; with $tmp/sinal present, it then sends that signal to the
# release script that started it.
mkdir -p "$tmp/bin"
real=$(command -v osslsigncode)
cat >"$tmp/bin/osslsigncode" <<FIM
#!/bin/sh
{ printf '%s\n' "\$*"; env; } >>"$tmp/visto-osslsigncode"
status=0
"$real" "\$@" || status=\$?
[ ! -f "$tmp/sinal" ] || kill -s "\$(cat "$tmp/sinal")" "\$PPID"
exit \$status
FIM
chmod +x "$tmp/bin/osslsigncode"

# A time-stamping authority of its own on loopback (tsa_local.py).
mkdir -p "$tmp/tsa"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Carimbo Teste" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$tmp/tsa/tsa.key" -out "$tmp/tsa/tsa.pem" 2>/dev/null
python3 "$(dirname "$0")/tsa_local.py" "$tmp/tsa" >"$tmp/tsa/porta" 2>"$tmp/tsa/erros" &
tsa=$!
trap 'kill "$tsa" 2>/dev/null || true; rm -rf "$tmp"' EXIT
porta=""
for _ in $(seq 1 100); do
  porta=$(head -n 1 "$tmp/tsa/porta" 2>/dev/null || true)  # the file may not be made yet
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || { cat "$tmp/tsa/erros" >&2; echo "FALHA: o carimbador local não iniciou" >&2; exit 1; }

fazer() {  # fazer SAIDA_DO_TEXTO TMPDIR: the release with this test's material
  mkdir -p "$2"
  setsid -w env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u SENHA_CERTIFICADO PATH="$tmp/bin:$PATH" \
    TMPDIR="$2" VERSAO=1.0.2 CHAVE="$tmp/chaves/chave-privada.pem" CERTIFICADO="$tmp/cert.pfx" SENHA_ARQUIVO="$tmp/senha" \
    TIMESTAMP="http://127.0.0.1:$porta/" SAIDA="$saida" JOBS="${JOBS:-2}" sh "$repo/scripts/release" >"$1" 2>&1 </dev/null
}
fazer "$tmp/release.txt" "$tmp/tmpdir" || { cat "$tmp/release.txt" >&2; echo "FALHA: make release falhou" >&2; exit 1; }
sed -n '/^== brasaforte-conferir/,$p' "$tmp/release.txt"

# ---- The password: osslsigncode signed both files, and neither it (nor so any other program of the
# release, which share its environment) saw the password in its arguments or environment.
[ "$(grep -c '^sign ' "$tmp/visto-osslsigncode")" -eq 2 ] || falha "osslsigncode não assinou os dois arquivos"
! grep -qF "$senha" "$tmp/visto-osslsigncode" || falha "a senha chegou aos argumentos ou ao ambiente do osslsigncode"
! grep -rqF "$senha" "$tmp/tmpdir" || falha "a release deixou a senha em um arquivo temporário"

# ---- The tree.
for f in brasaforte-1.0.2-linux brasaforte-1.0.2-linux.debug brasaforte-1.0.2-windows.exe \
         brasaforte-1.0.2-windows.exe.debug site/launcher/versao.json site/launcher/linux/versao.json \
         site/downloads/brasaforte-1.0.2-linux site/downloads/brasaforte-1.0.2-windows.exe \
         Brasaforte-Setup-1.0.2.exe site/downloads/Brasaforte-Setup-1.0.2.exe; do
  [ -f "$saida/$f" ] || falha "falta $f"
done
[ "$(find "$saida/site" -type f | wc -l)" -eq 5 ] || { falha "site/ tem outros arquivos:"; find "$saida/site" -type f >&2; }
cmp -s "$saida/brasaforte-1.0.2-linux" "$saida/site/downloads/brasaforte-1.0.2-linux" || falha "o download Linux não é o produto"
cmp -s "$saida/brasaforte-1.0.2-windows.exe" "$saida/site/downloads/brasaforte-1.0.2-windows.exe" || falha "o download Windows não é o produto"
cmp -s "$saida/Brasaforte-Setup-1.0.2.exe" "$saida/site/downloads/Brasaforte-Setup-1.0.2.exe" || falha "o instalador publicado não é o da release"
cp "$saida/brasaforte-1.0.2-windows.exe" "$tmp/produto-windows"

# ---- Stripped, with the debug information beside: the product has no DWARF and names its .debug file,
# which has the DWARF; both products carry their version and the key's public half.
for par in "brasaforte-1.0.2-linux:objdump" "brasaforte-1.0.2-windows.exe:x86_64-w64-mingw32-objdump"; do
  exe=$saida/${par%%:*}
  objdump=${par#*:}
  secoes=$("$objdump" -h "$exe")
  echo "$secoes" | grep -q '\.debug_info' && falha "$exe não foi despojado"
  echo "$secoes" | grep -q '\.gnu_debuglink' || falha "$exe não tem o link para a depuração"
  "$objdump" -h "$exe.debug" | grep -q '\.debug_info' || falha "$exe.debug não tem a depuração"
  # objcopy rewrites the file it reads: it reads a copy.
  cp "$exe" "$tmp/copia"
  objcopy --dump-section .gnu_debuglink="$tmp/link" "$tmp/copia" 2>/dev/null || : >"$tmp/link"
  [ "$(tr '\0' '\n' <"$tmp/link" | head -n 1)" = "$(basename "$exe").debug" ] ||
    falha "$exe não aponta para $(basename "$exe").debug"
  strings "$exe" | grep -qxF 1.0.2 || falha "$exe não traz a versão 1.0.2"
  strings "$exe" | grep -qxF "$publica" || falha "$exe não traz a chave pública"
done
file "$saida/brasaforte-1.0.2-linux" | grep -q 'ELF 64-bit.*x86-64' || falha "o produto Linux não é ELF x86-64"
file "$saida/brasaforte-1.0.2-windows.exe" | grep -q 'PE32+ executable (GUI) x86-64' || falha "o produto Windows não é PE32+ GUI"

# ---- Authenticode: the product and the installer signed, by this certificate, and each signature holds
# over the file as published; timestamped by the local authority.
for exe in brasaforte-1.0.2-windows.exe Brasaforte-Setup-1.0.2.exe; do
  if ! osslsigncode verify -CAfile "$tmp/cert.pem" -TSA-CAfile "$tmp/tsa/tsa.pem" -in "$saida/site/downloads/$exe" >"$tmp/verify.txt" 2>&1; then
    falha "osslsigncode verify recusou $exe:"
    cat "$tmp/verify.txt" >&2
  fi
  grep -q "Signature verification: ok" "$tmp/verify.txt" || falha "$exe: sem \"Signature verification: ok\""
  grep -q "Brasaforte Teste" "$tmp/verify.txt" || falha "$exe: assinado por outro certificado"
  grep -q "Timestamp Server Signature verification: ok" "$tmp/verify.txt" || falha "$exe: sem carimbo de tempo válido"
done

# ---- The installer packs the signed product: installed silently under Wine (a prefix of its own, a
# throwaway HOME for the shortcuts), it leaves exactly the published download. A signed installer still
# passes its own integrity check, or it would not install at all.
prefixo=$tmp/wine
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)  # wine64 alone puts none on PATH
# Wine's helpers may still write the prefix and HOME for a moment after its server ended: removed
# again until they are gone.
trap 'kill "$tsa" 2>/dev/null || true; sh "$repo/scripts/wine" "$prefixo" --parar
      WINEPREFIX="$prefixo" "$wineserver" -w 2>/dev/null || true
      for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$tmp" 2>/dev/null && break; sleep 1; done' EXIT
mkdir -p "$tmp/casa"
if ! env -u DISPLAY HOME="$tmp/casa" xvfb-run -a sh "$repo/scripts/wine" "$prefixo" \
     "$saida/site/downloads/Brasaforte-Setup-1.0.2.exe" /S >"$tmp/wine.txt" 2>&1; then
  falha "o instalador não instalou sob o Wine:"
  cat "$tmp/wine.txt" >&2
fi
instalado=$(find "$prefixo/drive_c/users" -path '*/AppData/Local/Programs/Brasaforte/Brasaforte.exe' 2>/dev/null | head -n 1)
if [ -z "$instalado" ]; then
  falha "o instalador não deixou Brasaforte.exe em %LOCALAPPDATA%\\Programs\\Brasaforte"
else
  cmp -s "$instalado" "$saida/site/downloads/brasaforte-1.0.2-windows.exe" ||
    falha "o instalador não traz o Brasaforte.exe assinado da release"
fi
sh "$repo/scripts/wine" "$prefixo" --parar

# ---- The manifests, read apart from the launcher: the URL on the official host, the digest of the
# download, and the signature checked by openssl with the public key as the build takes it.
campo() { sed -n "s/^ *\"$2\": \"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$1"; }
hexbin() { sed 's/\(..\)/\\x\1/g' | xargs -0 printf '%b'; }  # hex digits on stdin -> bytes
printf '3059301306072a8648ce3d020106082a8648ce3d030107034200%s' "$publica" | hexbin >"$tmp/publica.der"
for par in "launcher/versao.json:brasaforte-1.0.2-windows.exe" "launcher/linux/versao.json:brasaforte-1.0.2-linux"; do
  m=$saida/site/${par%%:*}
  nome=${par#*:}
  versao=$(campo "$m" versao)
  url=$(campo "$m" url)
  digest=$(campo "$m" sha256)
  assinatura=$(campo "$m" assinatura)
  [ "$versao" = 1.0.2 ] || falha "$m: versao \"$versao\""
  [ "$url" = "https://brasaforte.com.br/downloads/$nome" ] || falha "$m: url \"$url\""
  [ "$digest" = "$(sha256sum "$saida/site/downloads/$nome" | cut -c1-64)" ] || falha "$m: sha256 não é o do download"
  rs=$(printf '%s' "$assinatura" | base64 -d | od -An -v -tx1 | tr -d ' \n')
  [ ${#rs} -eq 128 ] || falha "$m: a assinatura não tem 64 bytes"
  printf 'asn1=SEQUENCE:sig\n[sig]\nr=INTEGER:0x%s\ns=INTEGER:0x%s\n' "$(echo "$rs" | cut -c1-64)" "$(echo "$rs" | cut -c65-128)" >"$tmp/sig.cnf"
  openssl asn1parse -genconf "$tmp/sig.cnf" -out "$tmp/sig.der" >/dev/null
  printf '%s\n%s\n%s' "$versao" "$url" "$digest" >"$tmp/texto"
  openssl dgst -sha256 -verify "$tmp/publica.der" -keyform DER -signature "$tmp/sig.der" "$tmp/texto" >/dev/null 2>&1 ||
    falha "$m: a assinatura não confere com a chave"
  printf 'outro' >>"$tmp/texto"
  openssl dgst -sha256 -verify "$tmp/publica.der" -keyform DER -signature "$tmp/sig.der" "$tmp/texto" >/dev/null 2>&1 &&
    falha "$m: a verificação aceita outro texto"
done

[ ! -e "$saida/conferencia" ] || falha "conferencia/ ficou em $saida"

# ---- The checker judged both manifests in site/ itself and would install each.
[ "$(grep -c "o launcher baixaria .* SHA-256 confere, assinatura confere) e se atualizaria" "$tmp/release.txt")" -eq 2 ] ||
  { falha "o brasaforte-conferir não aceitou os dois manifestos:"; cat "$tmp/release.txt" >&2; }

# Checking changed nothing of what is published.
cmp -s "$tmp/produto-windows" "$saida/brasaforte-1.0.2-windows.exe" || falha "a conferência mudou o produto Windows"
cmp -s "$saida/brasaforte-1.0.2-windows.exe" "$saida/site/downloads/brasaforte-1.0.2-windows.exe" || falha "o download Windows não é o produto"

# ---- A release ended by a signal (a closed terminal, a kill) right after its first signature leaves no
# copy of the password behind (last: it rewrites the products), in its temporary folder or its output.
for sinal in TERM HUP; do
  echo "$sinal" >"$tmp/sinal"
  if fazer "$tmp/release-$sinal.txt" "$tmp/tmpdir-$sinal"; then
    falha "a release seguiu depois de SIG$sinal"
  fi
  grep -q "^== Authenticode" "$tmp/release-$sinal.txt" || { falha "SIG$sinal: a release não chegou à assinatura:"; cat "$tmp/release-$sinal.txt" >&2; }
  ! grep -rqF "$senha" "$tmp/tmpdir-$sinal" || falha "SIG$sinal: a senha ficou em um arquivo temporário"
  ! find "$saida" -maxdepth 1 -type f -exec grep -qF "$senha" {} \; -print | grep -q . || falha "SIG$sinal: a senha ficou em $saida"
done
rm -f "$tmp/sinal"

[ "$falhas" -eq 0 ] || { echo "$falhas falha(s)" >&2; exit 1; }
echo "release: ok"
