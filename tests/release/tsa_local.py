#!/usr/bin/env python3
# A time-stamping authority on loopback for the release test: tsa_local.py PASTA answers each RFC 3161
# query (POST, application/timestamp-query) with `openssl ts -reply` signed by PASTA/tsa.pem (made by
# the test), on a port chosen by the system, which it prints first. Runs until killed.
import http.server
import os
import subprocess
import sys
import tempfile

pasta = sys.argv[1]
configuracao = f"""[ tsa ]
default_tsa = tsa_local
[ tsa_local ]
serial = {pasta}/serial
crypto_device = builtin
signer_cert = {pasta}/tsa.pem
signer_key = {pasta}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""
with open(os.path.join(pasta, "tsa.cnf"), "w") as f:
    f.write(configuracao)
with open(os.path.join(pasta, "serial"), "w") as f:
    f.write("01\n")


class Carimbo(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        pedido = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as tmp:
            q, r = os.path.join(tmp, "q.tsq"), os.path.join(tmp, "r.tsr")
            with open(q, "wb") as f:
                f.write(pedido)
            feito = subprocess.run(["openssl", "ts", "-reply", "-config", os.path.join(pasta, "tsa.cnf"),
                                    "-queryfile", q, "-out", r], capture_output=True)
            if feito.returncode != 0:
                self.send_error(400)
                return
            with open(r, "rb") as f:
                resposta = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(resposta)))
        self.end_headers()
        self.wfile.write(resposta)

    def log_message(self, *args):
        pass


servidor = http.server.HTTPServer(("127.0.0.1", 0), Carimbo)
print(servidor.server_address[1], flush=True)
servidor.serve_forever()
