#!/usr/bin/env python3
"""Load and save of one register by two builds of cad_client, A and B, in
interleaved runs (A, B, A, B...), medians per build: for weighing a change
to the loader or the saver against the code before it.

Each round runs, for each build in turn:

  fases_carga   one load and save step by step (bench/fases_carga.cpp):
                the sort and the move alone; load = read + hash + decode + sort + move, save = encode_write +
                fsync + rename_dirsync, and the whole le_clientes +
                grava_clientes + release.
  cad_client    the real binary in a scratch directory holding the register
                as clientes.txt, keys "6" and two more on a pipe: load, from
                the start to the arrival of the menu; save, from then to the
                exit; and the total.

The register is `gera_cadastro realista N` (common Brazilian names with
long shared prefixes), written once by build A's helper. With --cpus every
run is pinned to those cores. Prints one markdown table, milliseconds,
with B's change against A.

Example, two build trees of the same sources but for the change:
  python3 bench/compara_carga.py --a build-a --b build-b --cpus 12-13
Only the standard library (and bench/scaling.py's runner) is used.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scaling  # noqa: E402  its pipe runner, scratch directory and menu marker

CAMPOS = ("fases_sort", "fases_move", "fases_load", "fases_save", "fases_whole", "cad_load",
          "cad_save", "cad_total")


def nucleos(texto):
    """ "12-13" or "12,13" as a set of core numbers."""
    escolhidos = set()
    for parte in texto.split(","):
        primeiro, _, ultimo = parte.partition("-")
        escolhidos.update(range(int(primeiro), int(ultimo or primeiro) + 1))
    return escolhidos


def uma_rodada(build, origem, rascunho):
    """Milliseconds of each field, one run of each program of `build`."""
    f = scaling.mede_fases(os.path.join(build, "bench", "fases_carga"), origem, rascunho)
    medidas = {
        "fases_sort": f["sort"],
        "fases_move": f["move"],
        # A build from before the load's hash prints no "hash" phase.
        "fases_load": f["read"] + f.get("hash", 0.0) + f["decode"] + f["sort"] + f["move"],
        "fases_save": f["encode_write"] + f["fsync"] + f["rename_dirsync"],
        "fases_whole": f["whole"],
    }
    dir_exec = scaling.prepara_execucao(origem, rascunho)
    binario = os.path.join(build, "cad_client")
    total, status, _, chegadas, r = scaling.executa(
        [binario], dir_exec, b"6aa", marcas=(scaling.FIM_DO_MENU,), guarda=True
    )
    if status != 0 or len(chegadas) != 1 or scaling.GRAVADO not in r.texto():
        sys.exit("%s: load + save failed, status %d" % (binario, status))
    medidas["cad_load"] = chegadas[0] * 1e3
    medidas["cad_save"] = (total - chegadas[0]) * 1e3
    medidas["cad_total"] = total * 1e3
    return medidas


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--a", required=True, help="build tree A (the reference)")
    p.add_argument("--b", required=True, help="build tree B (the change)")
    p.add_argument("--records", type=int, default=1000000)
    p.add_argument("--repeat", type=int, default=5, help="rounds; the median is kept")
    p.add_argument("--cpus", default=None, help="cores to pin every run to, e.g. 12-13")
    p.add_argument("--scratch", default=None, help="scratch directory (default: a new one in /tmp)")
    args = p.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, nucleos(args.cpus))
    rascunho = args.scratch or tempfile.mkdtemp(prefix="compara_carga.")
    os.makedirs(rascunho, exist_ok=True)
    try:
        compara(args, rascunho)
    finally:
        if not args.scratch:
            shutil.rmtree(rascunho, ignore_errors=True)


def compara(args, rascunho):
    origem = os.path.join(rascunho, "realista_%d.bin" % args.records)
    if not os.path.exists(origem):
        gerador = os.path.join(args.a, "bench", "gera_cadastro")
        subprocess.run([gerador, "realista", str(args.records), origem], check=True)
    builds = {"A": os.path.abspath(args.a), "B": os.path.abspath(args.b)}
    tempos = {nome: {c: [] for c in CAMPOS} for nome in builds}
    for rodada in range(args.repeat):
        for nome, build in builds.items():
            for campo, ms in uma_rodada(build, origem, rascunho).items():
                tempos[nome][campo].append(ms)
        print("round %d of %d done" % (rodada + 1, args.repeat), file=sys.stderr)

    print("A: %s  B: %s  %d records, %d interleaved rounds, cpus %s" %
          (args.a, args.b, args.records, args.repeat, args.cpus or "any"))
    print()
    print("| figure | A median ms | B median ms | B vs A | A runs | B runs |")
    print("|---|---:|---:|---:|---|---|")
    for campo in CAMPOS:
        a = statistics.median(tempos["A"][campo])
        b = statistics.median(tempos["B"][campo])
        print("| %s | %.1f | %.1f | %+.1f %% | %s | %s |" % (
            campo, a, b, (b - a) / a * 100,
            " ".join("%.1f" % x for x in tempos["A"][campo]),
            " ".join("%.1f" % x for x in tempos["B"][campo])))


if __name__ == "__main__":
    main()
