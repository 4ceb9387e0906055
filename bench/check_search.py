#!/usr/bin/env python3
"""Timing of the shell commands on a large register: verifica_clientes and
busca_clientes over 1,000,000 records (by default), each run at least 5 times
on a warm page cache by turns with its floor, `cat` of the same register, with
the medians of both, their ratio and the peak RSS.

The register is the benchmarks' realistic one (`bench/gera_cadastro
realista N`: common first names and surnames, particles, accents, case
variants, valid and distinct CPFs, codes 1..n shuffled). A second copy has one
record in a hundred damaged through the test oracle (a repeated code, a wrong
check digit, a zero income or an impossible date), so the checker has lines
to write. Output of the commands goes to /dev/null. Prints a markdown table.

  python3 bench/check_search.py [--build build] [--records N] [--repeat R]
                                [--cpu 12]

Only the standard library is used.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "tests", "oracle"))
import oracle  # noqa: E402

def gera(gera_cadastro, caminho, n, danificado):
    """The benchmarks' realistic register of n clients; with `danificado`,
    one record in a hundred damaged in turn: a repeated code, a wrong check
    digit, a zero income, an impossible date."""
    subprocess.run([gera_cadastro, "realista", str(n), caminho], check=True)
    if not danificado:
        return
    with open(caminho, "r+b") as f:
        imagens = bytearray(f.read())
        anterior = None
        for i in range(0, n, 100):
            inicio = i * oracle.IMAGE_SIZE
            r = oracle.decode(bytes(imagens[inicio : inicio + oracle.IMAGE_SIZE]))
            estrago = (i // 100) % 4
            if estrago == 0 and anterior is not None:
                r.codigo = anterior
            elif estrago == 1:
                r.cpf = r.cpf[:-1] + (b"0" if r.cpf[-1:] != b"0" else b"1")
            elif estrago == 2:
                r.renda = 0.0
            elif estrago == 3:
                r.dn = b"31/02/1999"
            imagens[inicio : inicio + oracle.IMAGE_SIZE] = oracle.encode(r)
            anterior = r.codigo
        f.seek(0)
        f.write(imagens)


def uma_vez(prefixo, argv, cwd, medidor):
    """Wall seconds of one run, its exit status and peak RSS (None unknown)."""
    relato = None
    comando = list(argv)
    if medidor:
        descritor, relato = tempfile.mkstemp(prefix="pico.")
        os.close(descritor)
        comando = [medidor, relato] + comando
    inicio = time.perf_counter()
    feito = subprocess.run(prefixo + comando, cwd=cwd, stdout=subprocess.DEVNULL)
    tempo, status, pico = time.perf_counter() - inicio, feito.returncode, None
    if relato:
        with open(relato) as f:
            campos = f.read().split()
        os.unlink(relato)
        if len(campos) == 2:
            status, pico = int(campos[0]), int(campos[1]) * 1024
    return tempo, status, pico


def mede(argv, cwd, repeat, cpu, medidor):
    """Median wall seconds of the command and of its floor, `cat` of the
    register it reads, run by turns so that a change in the machine's load
    reaches both; the last exit status and the peak RSS."""
    prefixo = ["taskset", "-c", str(cpu)] if cpu is not None and shutil.which("taskset") else []
    tempos, pisos = [], []
    status = pico = None
    for _ in range(repeat):
        tempo, status, pico = uma_vez(prefixo, argv, cwd, medidor)
        tempos.append(tempo)
        pisos.append(uma_vez(prefixo, ["cat", "clientes.txt"], cwd, None)[0])
    return statistics.median(tempos), statistics.median(pisos), status, pico


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a = parser
    a.add_argument("--build", default=os.path.join(RAIZ, "build"))
    a.add_argument("--records", type=int, default=1_000_000)
    a.add_argument("--repeat", type=int, default=5, help="runs per figure, at least 5")
    a.add_argument("--cpu", type=int, default=12, help="core to pin the runs to (-1: none)")
    a = a.parse_args()
    if a.repeat < 5:
        parser.error("--repeat must be at least 5")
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
        gera_cadastro = os.path.join(a.build, "bench", "gera_cadastro")
        gera(gera_cadastro, os.path.join(limpo, "clientes.txt"), n, False)
        gera(gera_cadastro, os.path.join(estragado, "clientes.txt"), n, True)
        with open(os.path.join(limpo, "clientes.txt"), "rb") as f:
            f.seek(oracle.IMAGE_SIZE * (n // 2))
            cpf = oracle.decode(f.read(oracle.IMAGE_SIZE)).cpf.decode()
        casos = [
            ("verifica_clientes, clean register", [verifica], limpo),
            ("verifica_clientes, 1 record in 100 damaged", [verifica], estragado),
            ("busca_clientes conceicao (many matches)", [busca, "conceicao"], limpo),
            ("busca_clientes zzz (no match)", [busca, "zzz"], limpo),
            ("busca_clientes --cpf (one match)", [busca, "--cpf", cpf], limpo),
        ]
        print("%d records (%.1f MB), %d runs each, pinned to core %s\n"
              % (n, 72 * n / 1e6, a.repeat, "none" if cpu is None else cpu))
        print("| command | median s | `cat` of the register, s | ratio | peak RSS MB | exit |")
        print("|---|---:|---:|---:|---:|---:|")
        for titulo, argv, cwd in casos:
            subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL)  # warms the cache
            mediana, piso, status, pico = mede(argv, cwd, a.repeat, cpu, medidor)
            rss = "%.0f" % (pico / 1e6) if pico else "-"
            print("| %s | %.3f | %.3f | %.1f | %s | %d |"
                  % (titulo, mediana, piso, mediana / piso, rss, status))


if __name__ == "__main__":
    main()
