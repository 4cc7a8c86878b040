"""A process tree as /proc shows it: the members, their resident memory and their CPU time.

Read from outside, with nothing in the programs measured: the launcher and MiniBrowser are looked at
the same way."""
import os

TICKS = os.sysconf("SC_CLK_TCK")


def _stat(pid):
    # The name (field 2) may hold spaces and parentheses: split after its last ")".
    with open(f"/proc/{pid}/stat") as f:
        texto = f.read()
    return texto[texto.rindex(")") + 2:].split()


def arvore(raiz):
    """`raiz` and all its live descendants (WebKit's web and network processes are children of the
    program's own process)."""
    filhos = {}
    for nome in os.listdir("/proc"):
        if not nome.isdigit():
            continue
        try:
            pai = int(_stat(nome)[1])
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
        filhos.setdefault(pai, []).append(int(nome))
    membros, fila = [], [raiz]
    while fila:
        pid = fila.pop()
        membros.append(pid)
        fila.extend(filhos.get(pid, []))
    return membros


def nome(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def memoria_kib(pids):
    """(PSS, RSS, USS) summed over `pids`, in KiB, from smaps_rollup. PSS shares each shared page among
    the processes that map it, so libraries common to the tree are not counted once per process; but
    it also shares them with any other WebKit program on the machine, so it moves with what else runs.
    USS (private pages only) does not: it is the steady figure for comparing settings."""
    pss = rss = uss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for linha in f:
                    partes = linha.split()
                    if partes[0] == "Pss:":
                        pss += int(partes[1])
                    elif partes[0] == "Rss:":
                        rss += int(partes[1])
                    elif partes[0] in ("Private_Clean:", "Private_Dirty:"):
                        uss += int(partes[1])
        except OSError:
            pass
    return pss, rss, uss


def cpu_ticks(pids):
    """utime + stime of each live member, in clock ticks."""
    tempos = {}
    for pid in pids:
        try:
            campos = _stat(pid)
        except OSError:
            continue
        # Fields 14 and 15 of stat; the list starts at field 3.
        tempos[pid] = int(campos[11]) + int(campos[12])
    return tempos


def cpu_ms_entre(antes, depois):
    """CPU time spent between two cpu_ticks readings; a member born in between counts whole."""
    total = sum(t - antes.get(pid, 0) for pid, t in depois.items())
    return total * 1000.0 / TICKS
