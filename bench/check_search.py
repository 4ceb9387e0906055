#!/usr/bin/env python3
"""Timing of the shell commands on a large register: verifica_clientes and
busca_clientes over 1,000,000 records (by default), each run several times on
a warm page cache, with the median and best wall time and the peak RSS.

The register is written once with the test oracle: random names of Latin-1
syllables with accents and mixed case, valid CPFs, codes 1..n shuffled. A
second copy has one record in a hundred damaged (a repeated code, a wrong
check digit, a zero income or an impossible date), so the checker has lines
to write. Output of the commands goes to /dev/null. Prints a markdown table.

  python3 bench/check_search.py [--build build] [--records N] [--repeat R]
                                [--cpu 12]

Only the standard library is used.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "tests", "oracle"))
from oracle import Record, encode  # noqa: E402

SILABAS = [s.encode() for s in "ma ri jo sé ân ge lo con cei ção é ri ca ü ba ña ís ol da vi".split()]
SEMENTE = 20261222


def digito(d):
    s = sum(int(c) * p for c, p in zip(d, range(len(d) + 1, 1, -1))) % 11
    return "0" if s < 2 else str(11 - s)


def cpf_valido(nove):
    d = "%09d" % nove
    d += digito(d)
    d += digito(d)
    return ("%s.%s.%s-%s" % (d[:3], d[3:6], d[6:9], d[9:])).encode()


def nome(aleatorio):
    partes = []
    while len(b" ".join(partes)) < 14:
        p = b"".join(aleatorio.choices(SILABAS, k=aleatorio.randint(2, 3)))
        partes.append(p.capitalize() if aleatorio.random() < 0.5 else p.upper())
    return b" ".join(partes)[:29]


def gera(caminho, n, danificado):
    aleatorio = random.Random(SEMENTE)
    codigos = list(range(1, n + 1))
    aleatorio.shuffle(codigos)
    with open(caminho, "wb") as f:
        bloco = []
        for i, codigo in enumerate(codigos):
            r = Record(codigo, nome(aleatorio), cpf_valido(aleatorio.randrange(1, 10**9)),
                       1000.0 + i % 5000, b"%02d/%02d/%04d" % (1 + i % 28, 1 + i % 12, 1940 + i % 60))
            if danificado and i % 100 == 0:
                estrago = (i // 100) % 4
                if estrago == 0:
                    r.codigo = codigos[i - 1] if i else 1
                elif estrago == 1:
                    r.cpf = r.cpf[:-1] + (b"0" if r.cpf[-1:] != b"0" else b"1")
                elif estrago == 2:
                    r.renda = 0.0
                else:
                    r.dn = b"31/02/1999"
            bloco.append(encode(r))
            if len(bloco) == 65536:
                f.write(b"".join(bloco))
                bloco = []
        f.write(b"".join(bloco))
    return codigos


def mede(argv, cwd, repeat, cpu, medidor):
    """Median and best wall seconds, the last exit status and peak RSS."""
    prefixo = ["taskset", "-c", str(cpu)] if cpu is not None and shutil.which("taskset") else []
    tempos = []
    status = pico = None
    for _ in range(repeat):
        relato = None
        comando = list(argv)
        if medidor:
            descritor, relato = tempfile.mkstemp(prefix="pico.")
            os.close(descritor)
            comando = [medidor, relato] + comando
        inicio = time.perf_counter()
        feito = subprocess.run(prefixo + comando, cwd=cwd, stdout=subprocess.DEVNULL)
        tempos.append(time.perf_counter() - inicio)
        status = feito.returncode
        if relato:
            with open(relato) as f:
                campos = f.read().split()
            os.unlink(relato)
            if len(campos) == 2:
                status, pico = int(campos[0]), int(campos[1]) * 1024
    return statistics.median(tempos), min(tempos), status, pico


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("--build", default=os.path.join(RAIZ, "build"))
    a.add_argument("--records", type=int, default=1_000_000)
    a.add_argument("--repeat", type=int, default=5)
    a.add_argument("--cpu", type=int, default=12, help="core to pin the runs to (-1: none)")
    a = a.parse_args()
    a.build = os.path.abspath(a.build)
    verifica = os.path.join(a.build, "tools", "verifica_clientes")
    busca = os.path.join(a.build, "tools", "busca_clientes")
    medidor = os.path.join(a.build, "bench", "mede_pico")
    medidor = medidor if os.access(medidor, os.X_OK) else None
    cpu = None if a.cpu < 0 else a.cpu
    n = a.records
    with tempfile.TemporaryDirectory(prefix="check_search.") as rascunho:
        limpo = os.path.join(rascunho, "limpo")
        estragado = os.path.join(rascunho, "estragado")
        os.mkdir(limpo)
        os.mkdir(estragado)
        gera(os.path.join(limpo, "clientes.txt"), n, False)
        gera(os.path.join(estragado, "clientes.txt"), n, True)
        with open(os.path.join(limpo, "clientes.txt"), "rb") as f:
            f.seek(72 * (n // 2) + 34)
            cpf = f.read(15).split(b"\0")[0].decode()
        casos = [
            ("verifica_clientes, clean register", [verifica], limpo),
            ("verifica_clientes, 1 record in 100 damaged", [verifica], estragado),
            ("busca_clientes conceicao (many matches)", [busca, "conceicao"], limpo),
            ("busca_clientes zzz (no match)", [busca, "zzz"], limpo),
            ("busca_clientes --cpf (one match)", [busca, "--cpf", cpf], limpo),
        ]
        print("%d records (%.1f MB), %d runs each, pinned to core %s\n"
              % (n, 72 * n / 1e6, a.repeat, "none" if cpu is None else cpu))
        print("| command | median s | best s | peak RSS MB | exit |")
        print("|---|---:|---:|---:|---:|")
        for titulo, argv, cwd in casos:
            subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL)  # warms the cache
            mediana, melhor, status, pico = mede(argv, cwd, a.repeat, cpu, medidor)
            rss = "%.0f" % (pico / 1e6) if pico else "-"
            print("| %s | %.3f | %.3f | %s | %d |" % (titulo, mediana, melhor, rss, status))


if __name__ == "__main__":
    main()
