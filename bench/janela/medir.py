#!/usr/bin/env python3
"""Start-up, memory and idle CPU of the launcher window, side by side with WebKitGTK's MiniBrowser on
the same page. Run under one X server (bench/run starts it with xvfb-run, compositing off for both).

Each run starts one program with a fresh HOME and profile and watches it from outside only:
  launcher     the test build against the stand-in site through HTTPS_PROXY. Its first bound call,
               arInit, asks the site for /launcher/config.json before anything else: the stand-in's
               log line for it ends the start-up. The news are in when /noticias.json was asked and
               the update check when /launcher/linux/versao.json was.
  MiniBrowser  the same page files from a loopback server of this script, with one tiny script
               before the page's own that asks for /primeiro: that request ends the start-up. The
               page runs stand-alone and renders the same news from /noticias.json.
After the news and a pause for painting, the whole process tree (the program, its WebKitWebProcess and
WebKitNetworkProcess) is measured: PSS, RSS and USS, then CPU time over the idle period. Median of the
rounds; the two programs alternate which goes first.

Then, for the launcher only, stepping aside: its window is unmapped from outside, as a window manager
minimises it (xdotool), and the tree is measured again after --recolhido seconds; then mapped again and
measured once more, restored. With --jogo, each program is also measured with the game window
(`brasaforte-teste --jogar` on the stand-in's /jogar/ page) open over it: both trees summed, after
--recolhido seconds. With --ajustes, MiniBrowser is also measured with each engine setting that the
launcher window turns off (WebKitSettings as MiniBrowser's options), one at a time and all together,
against the plain MiniBrowser of the same rounds: what each is worth on the same engine and page."""
import argparse
import http.server
import json
import os
import pathlib
import signal
import statistics
import subprocess
import tempfile
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import processos  # noqa: E402

NOTICIAS = [
    {"data": "2026-12-12T18:00:00-03:00", "titulo": "Temporada do Inverno Rubro",
     "resumo": "Novas masmorras geladas e o chefe Jarl Cinzento.", "tags": ["temporada", "evento"]},
    {"data": "2026-12-05", "titulo": "Manutenção programada",
     "resumo": "Os reinos ficam fora do ar das 4h às 6h.", "tags": None},
    {"data": "2026-11-28", "titulo": "Guildas de Brasaforte",
     "resumo": "Estandartes, salões e o novo ranking semanal das guildas.", "tags": ["guildas"]},
    {"data": "2026-11-20", "titulo": "Forja renovada",
     "resumo": "Receitas de bronze e ouro rubro chegam aos ferreiros.", "tags": ["itens", "forja"]},
]
MARCA = '<script>fetch("primeiro")</script>'  # the baseline's only addition to the page
# The engine settings that the launcher window turns off (launcher/host/gtk/enxuta_linux.cpp), as
# MiniBrowser's options; its cache model, memory budget and hardware acceleration have no option there.
MIDIA = ["--enable-media=false", "--enable-webaudio=false", "--enable-mediasource=false",
         "--enable-encrypted-media=false", "--enable-media-capabilities=false", "--enable-media-stream=false",
         "--enable-webrtc=false"]
AJUSTES = {
    "mb-sem-webgl": ["--enable-webgl=false"],
    "mb-sem-midia": MIDIA,
    "mb-sem-page-cache": ["--enable-page-cache=false"],
    "mb-sem-banco-html5": ["--enable-html5-database=false"],
    "mb-sem-canvas-acelerado": ["--enable-2d-canvas-acceleration=false"],
    "mb-tudo": ["--enable-webgl=false", *MIDIA, "--enable-page-cache=false", "--enable-html5-database=false",
                "--enable-2d-canvas-acceleration=false"],
}
PRINCIPAIS = ("launcher", "minibrowser")
PRAZO = 90  # seconds a program may take to reach each step before the run counts as failed


class Eventos:
    """Lines with the moment they were seen, and waits for one that holds a text."""

    def __init__(self):
        self._cv = threading.Condition()
        self._itens = []

    def anotar(self, texto):
        with self._cv:
            self._itens.append((time.monotonic(), texto))
            self._cv.notify_all()

    def esperar(self, trecho, desde):
        fim = time.monotonic() + PRAZO
        with self._cv:
            while True:
                for t, texto in self._itens:
                    if t >= desde and trecho in texto:
                        return t
                resta = fim - time.monotonic()
                if resta <= 0:
                    raise RuntimeError(f"esperei {PRAZO} s por {trecho!r}")
                self._cv.wait(resta)


def iniciar_standin(exe, pasta, certificados, eventos):
    p = subprocess.Popen([exe, "servir", "--pasta", pasta, "--certificados", certificados],
                         stdout=subprocess.PIPE, text=True)
    primeira = p.stdout.readline()  # "https=<n> proxy=<n> http=<n>" once it accepts connections
    portas = dict(par.split("=") for par in primeira.split())

    def ler():
        for linha in p.stdout:
            eventos.anotar(linha)

    threading.Thread(target=ler, daemon=True).start()
    return p, int(portas["proxy"])


def iniciar_servidor_base(ui, eventos):
    """The baseline's loopback server: the page with the marker script, its images, the news."""
    pagina = (ui / "index.html").read_text(encoding="utf-8")
    assert "<script>" in pagina
    pagina = pagina.replace("<script>", MARCA + "\n<script>", 1)
    arquivos = {
        "/": (pagina.encode(), "text/html; charset=utf-8"),
        "/logo.png": ((ui / "logo.png").read_bytes(), "image/png"),
        "/fundo.jpg": ((ui / "fundo.jpg").read_bytes(), "image/jpeg"),
        "/noticias.json": (json.dumps(NOTICIAS).encode(), "application/json"),
        "/primeiro": (b"", "text/plain"),
    }

    class Atender(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            eventos.anotar("GET " + self.path)
            corpo, tipo = arquivos.get(self.path, (None, None))
            if corpo is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", tipo)
            self.send_header("Content-Length", str(len(corpo)))
            self.end_headers()
            self.wfile.write(corpo)

        def log_message(self, *args):
            pass

    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Atender)
    servidor.daemon_threads = True
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    return servidor


def ambiente(home):
    # No proxy setting of the machine and no XDG folder of its user: each run starts from nothing.
    amb = {k: v for k, v in os.environ.items()
           if (k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
               and not k.startswith("XDG_")) or k == "XDG_RUNTIME_DIR"}
    amb["HOME"] = str(home)
    return amb


def encerrar(p):
    pids = processos.arvore(p.pid)
    for pid in reversed(pids):  # the program last: its helpers must not outlive it
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    for pid in pids[1:]:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def uma_rodada(lado, a, trabalho, n):
    """One run of one program: (start-up ms, PSS KiB, RSS KiB, USS KiB, idle CPU ms, member names)."""
    home = pathlib.Path(tempfile.mkdtemp(prefix=f"{lado}-{n}-", dir=trabalho))
    amb = ambiente(home)
    if lado == "launcher":
        amb["HTTPS_PROXY"] = f"http://127.0.0.1:{a.proxy}"
        amb["LOCALAPPDATA"] = str(home / "dados")
        cmd, ev = [a.launcher], a.ev_site
        passos = ["/launcher/config.json", "/noticias.json", "/launcher/linux/versao.json"]
    else:
        cmd, ev = [a.minibrowser, *AJUSTES.get(lado, []), a.url_base], a.ev_base
        passos = ["GET /primeiro", "GET /noticias.json"]
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, env=amb, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        partida = (ev.esperar(passos[0], t0) - t0) * 1000.0
        for passo in passos[1:]:
            ev.esperar(passo, t0)
        time.sleep(a.assentar)  # the answer rendered and painted
        if a.captura:  # to check by eye that both show the same page with the news
            subprocess.run(["import", "-window", "root", str(a.captura / f"{lado}-{n}.png")], check=False)
        membros = processos.arvore(p.pid)
        pss, rss, uss = processos.memoria_kib(membros)
        cada = {processos.nome(m): processos.memoria_kib([m])[0] for m in membros}  # PSS by member
        antes = processos.cpu_ticks(processos.arvore(p.pid))
        time.sleep(a.ocioso if lado in PRINCIPAIS else 0)  # the settings' variants: memory only
        depois = processos.cpu_ticks(processos.arvore(p.pid))
        if p.poll() is not None:
            raise RuntimeError(f"{lado} terminou durante a medida (status {p.returncode})")
        extra = {"cada": cada}
        if lado == "launcher" and a.recolhido > 0:
            extra["recolhido"], extra["restaurado"] = recolher(p.pid, a)
        if a.jogo and lado in PRINCIPAIS:
            extra["jogo"] = com_jogo(p.pid, a, trabalho, n, lado)
        return (partida, pss, rss, uss, processos.cpu_ms_entre(antes, depois),
                sorted(processos.nome(m) for m in membros), extra)
    finally:
        encerrar(p)


def janelas_de(pid):
    """The X windows that the program `pid` has mapped (GTK names its process in _NET_WM_PID)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Brasaforte"],
                       capture_output=True, text=True, check=False)
    return [linha for linha in r.stdout.split() if linha.strip()]


def recolher(pid, a):
    """(PSS, USS) in KiB after --recolhido seconds unmapped, then after mapping again and settling."""
    janelas = janelas_de(pid)
    if not janelas:
        raise RuntimeError("a janela do launcher não foi achada")
    for j in janelas:
        subprocess.run(["xdotool", "windowunmap", j], check=True)
    time.sleep(a.recolhido)
    membros = processos.arvore(pid)
    pss, _, uss = processos.memoria_kib(membros)
    cada = {processos.nome(m): round(processos.memoria_kib([m])[0] / 1024, 1) for m in membros}
    for j in janelas:
        subprocess.run(["xdotool", "windowmap", j], check=True)
    time.sleep(a.assentar)
    membros = processos.arvore(pid)
    pss2, _, uss2 = processos.memoria_kib(membros)
    cada2 = {processos.nome(m): round(processos.memoria_kib([m])[0] / 1024, 1) for m in membros}
    return (pss, uss, cada), (pss2, uss2, cada2)


def com_jogo(pid, a, trabalho, n, lado):
    """(PSS, USS) in KiB of the program's tree plus a game window's, --recolhido seconds after the game
    page was asked for (the game window, larger and centred, covers the launcher's)."""
    home = pathlib.Path(tempfile.mkdtemp(prefix=f"jogo-{lado}-{n}-", dir=trabalho))
    amb = ambiente(home)
    amb["HTTPS_PROXY"] = f"http://127.0.0.1:{a.proxy}"
    amb["LOCALAPPDATA"] = str(home / "dados")
    t0 = time.monotonic()
    jogo = subprocess.Popen([a.launcher, "--jogar"], env=amb, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        a.ev_site.esperar("/jogar/", t0)
        time.sleep(a.recolhido)
        pss, _, uss = processos.memoria_kib(processos.arvore(pid) + processos.arvore(jogo.pid))
        return pss, uss
    finally:
        encerrar(jogo)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--launcher", required=True)
    ap.add_argument("--standin", required=True)
    ap.add_argument("--certificados", required=True)
    ap.add_argument("--dominio", required=True)
    ap.add_argument("--ui", required=True, type=pathlib.Path)
    ap.add_argument("--minibrowser", default="/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
    ap.add_argument("--rodadas", type=int, default=5)
    ap.add_argument("--ocioso", type=float, default=30.0, help="idle seconds measured")
    ap.add_argument("--assentar", type=float, default=3.0, help="pause after the news, before measuring")
    ap.add_argument("--captura", type=pathlib.Path, help="folder for a screenshot of each run")
    ap.add_argument("--so", choices=["launcher", "minibrowser"], help="measure one side only")
    ap.add_argument("--recolhido", type=float, default=30.0,
                    help="seconds the launcher stays minimised, and the game window open, before measuring; 0: neither")
    ap.add_argument("--jogo", action="store_true", help="also measure each program with a game window over it")
    ap.add_argument("--ajustes", action="store_true", help="also measure MiniBrowser with each setting turned off")
    a = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="brasaforte-bench-janela-") as trabalho:
        trabalho = pathlib.Path(trabalho)
        site = trabalho / "site"
        (site / "launcher" / "linux").mkdir(parents=True)
        (site / "jogar").mkdir()
        (site / "noticias.json").write_text(json.dumps(NOTICIAS), encoding="utf-8")
        (site / "launcher" / "config.json").write_text('{"discord": "https://discord.gg/brasaforte"}')
        # The running version itself: no update, as on most starts.
        (site / "launcher" / "linux" / "versao.json").write_text(json.dumps(
            {"versao": "1.0.1", "url": f"https://{a.dominio}/downloads/novo", "sha256": "0" * 64}))
        (site / "jogar" / "index.html").write_text("<!doctype html><title>Brasaforte</title>jogo\n")

        a.ev_site, a.ev_base = Eventos(), Eventos()
        standin, a.proxy = iniciar_standin(a.standin, str(site), a.certificados, a.ev_site)
        base = iniciar_servidor_base(a.ui, a.ev_base)
        a.url_base = f"http://127.0.0.1:{base.server_address[1]}/"
        lados = [a.so] if a.so else ["launcher", "minibrowser"]
        if a.ajustes and "minibrowser" in lados:
            lados += list(AJUSTES)
        medidas = {lado: [] for lado in lados}
        try:
            for n in range(a.rodadas):
                for lado in (lados if n % 2 == 0 else lados[::-1]):
                    medidas[lado].append(uma_rodada(lado, a, trabalho, n))
        finally:
            base.shutdown()
            standin.terminate()
            standin.wait()

    def med(lado, i):
        return statistics.median(m[i] for m in medidas[lado])

    rotulos = {"launcher": "launcher (brasaforte-teste)", "minibrowser": "MiniBrowser (mesma página)"}
    principais = [lado for lado in lados if lado in PRINCIPAIS]
    print(f"janela do launcher x MiniBrowser ({a.minibrowser}), Xvfb, "
          f"mediana de {a.rodadas} rodadas, ociosidade de {a.ocioso:g} s:")
    print(f"  {'':30} {'partida ms':>11} {'PSS MiB':>9} {'RSS MiB':>9} {'USS MiB':>9} {'CPU ociosa ms':>14}")
    for lado in principais:
        print(f"  {rotulos[lado]:30} {med(lado, 0):11.0f} {med(lado, 1) / 1024:9.1f} {med(lado, 2) / 1024:9.1f}"
              f" {med(lado, 3) / 1024:9.1f} {med(lado, 4):14.0f}")
        cada = medidas[lado][-1][6]["cada"]
        print(f"    processos (PSS MiB, última rodada): "
              f"{', '.join(f'{nome} {kib / 1024:.1f}' for nome, kib in sorted(cada.items()))}")
        print(f"    rodadas: partida {[round(m[0]) for m in medidas[lado]]} ms,"
              f" PSS {[round(m[1] / 1024, 1) for m in medidas[lado]]} MiB,"
              f" USS {[round(m[3] / 1024, 1) for m in medidas[lado]]} MiB,"
              f" CPU ociosa {[round(m[4]) for m in medidas[lado]]} ms")
    if len(principais) == 2:
        def razao(i):
            b = med("minibrowser", i)
            return med("launcher", i) / b if b else float("nan")
        print(f"  razão launcher / MiniBrowser: partida {razao(0):.3f}, PSS {razao(1):.3f}, RSS {razao(2):.3f},"
              f" USS {razao(3):.3f}; CPU ociosa {med('launcher', 4):.0f} ms x {med('minibrowser', 4):.0f} ms"
              f" (metas: partida até 0.7, PSS até 0.85; ociosidade 0)")

    def extra(lado, chave):
        return [m[6][chave] for m in medidas[lado] if chave in m[6]]

    if "launcher" in lados and a.recolhido > 0:
        rec, res = extra("launcher", "recolhido"), extra("launcher", "restaurado")
        pr, ur = statistics.median(x[0] for x in rec), statistics.median(x[1] for x in rec)
        pn, un = statistics.median(x[0] for x in res), statistics.median(x[1] for x in res)
        print(f"  launcher minimizado {a.recolhido:g} s: PSS {pr / 1024:.1f} MiB, USS {ur / 1024:.1f} MiB;"
              f" restaurado: PSS {pn / 1024:.1f} MiB, USS {un / 1024:.1f} MiB;"
              f" razão minimizado / restaurado: PSS {pr / pn:.3f}, USS {ur / un:.3f}")
        print(f"    rodadas minimizado: PSS {[round(x[0] / 1024, 1) for x in rec]} MiB,"
              f" restaurado: PSS {[round(x[0] / 1024, 1) for x in res]} MiB")
        print(f"    processos (PSS MiB, última rodada): minimizado {rec[-1][2]}, restaurado {res[-1][2]}")
    if a.jogo:
        somas = {lado: extra(lado, "jogo") for lado in principais}
        print(f"  com a janela do jogo aberta por cima ({a.recolhido:g} s), as duas árvores somadas:")
        for lado in principais:
            print(f"    {rotulos[lado] + ' + jogo':34} PSS {statistics.median(x[0] for x in somas[lado]) / 1024:7.1f} MiB,"
                  f" USS {statistics.median(x[1] for x in somas[lado]) / 1024:7.1f} MiB")
        if len(principais) == 2:
            pl, pm = (statistics.median(x[0] for x in somas[k]) for k in principais)
            ul, um = (statistics.median(x[1] for x in somas[k]) for k in principais)
            print(f"    razão (launcher + jogo) / (MiniBrowser + jogo): PSS {pl / pm:.3f}, USS {ul / um:.3f}")
    variantes = [lado for lado in lados if lado not in PRINCIPAIS]
    if variantes:
        print("  cada ajuste desligado no MiniBrowser, contra o MiniBrowser das mesmas rodadas (memória após a notícia):")
        for lado in variantes:
            print(f"    {lado:26} PSS {med(lado, 1) / 1024:7.1f} MiB ({med(lado, 1) / med('minibrowser', 1):.3f}),"
                  f" USS {med(lado, 3) / 1024:7.1f} MiB ({med(lado, 3) / med('minibrowser', 3):.3f}),"
                  f" partida {med(lado, 0):6.0f} ms ({med(lado, 0) / med('minibrowser', 0):.3f})")


if __name__ == "__main__":
    main()
