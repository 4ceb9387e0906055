#!/usr/bin/env python3
"""Load and save of a realistic register by cad_client against the same job
done by a straightforward program (bench/programa_direto.cpp: a `new` per
record, std::stable_sort by the name comparison, one write, fsync, rename),
in interleaved runs, medians per program.

Each run gets a fresh copy of the register (untimed, then `sync`), as
bench/scaling.py's load + save does: cad_client with the keys "6", a key at
the pause prompt and one after the save message on a pipe, wall time from
start to exit; programa_direto on the same copy, start to exit. The two
saved files must be equal byte for byte. Prints one markdown table.

  python3 bench/compara_direto.py --build build-bench --cpus 12-14 [--records 1000000 10000000]
Only the standard library (and bench/scaling.py's runner) is used.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compara_carga  # noqa: E402  its core list
import scaling  # noqa: E402  its pipe runner, scratch directory and save message


def cad_client(build, origem, rascunho):
    """Seconds of one load and save by cad_client, and the saved file."""
    dir_exec = scaling.prepara_execucao(origem, rascunho)
    total, status, _, _, r = scaling.executa(
        [os.path.join(build, "cad_client")], dir_exec, b"6aa", guarda=True
    )
    if status != 0 or scaling.GRAVADO not in r.texto():
        sys.exit("cad_client: load + save failed, status %d" % status)
    salvo = os.path.join(rascunho, "salvo_cad_client")
    shutil.move(os.path.join(dir_exec, "clientes.txt"), salvo)
    return total, salvo


def direto(build, origem, rascunho):
    """Seconds of one load and save by programa_direto, and the saved file."""
    dir_exec = scaling.prepara_execucao(origem, rascunho)
    arquivo = os.path.join(dir_exec, "clientes.txt")
    total, status, _, _, _ = scaling.executa(
        [os.path.join(build, "bench", "programa_direto"), arquivo]
    )
    if status != 0:
        sys.exit("programa_direto failed, status %d" % status)
    salvo = os.path.join(rascunho, "salvo_direto")
    shutil.move(arquivo, salvo)
    return total, salvo


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True, help="Release build tree")
    p.add_argument("--records", type=int, nargs="+", default=[1000000, 10000000])
    p.add_argument("--repeat", type=int, default=5, help="rounds; the median is kept")
    p.add_argument("--cpus", default=None, help="cores to pin every run to, e.g. 12-14")
    p.add_argument("--scratch", default=None, help="scratch directory (default: a new one in /tmp)")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)  # the runs start in their own directory
    if args.cpus:
        os.sched_setaffinity(0, compara_carga.nucleos(args.cpus))
    rascunho = args.scratch or tempfile.mkdtemp(prefix="compara_direto.")
    os.makedirs(rascunho, exist_ok=True)
    print("| records | cad_client load + save, s | straightforward program, s | ratio | "
          "cad_client runs | straightforward runs |")
    print("|---:|---:|---:|---:|---|---|")
    try:
        for n in args.records:
            origem = os.path.join(rascunho, "realista_%d.bin" % n)
            if not os.path.exists(origem):
                gerador = os.path.join(args.build, "bench", "gera_cadastro")
                subprocess.run([gerador, "realista", str(n), origem], check=True)
            nossos, deles = [], []
            for rodada in range(args.repeat):
                t, salvo_cad = cad_client(args.build, origem, rascunho)
                nossos.append(t)
                t, salvo_direto = direto(args.build, origem, rascunho)
                deles.append(t)
                if rodada == 0 and not filecmp.cmp(salvo_cad, salvo_direto, shallow=False):
                    sys.exit("the two programs saved different files for %d records" % n)
                print("%d records: round %d of %d done" % (n, rodada + 1, args.repeat),
                      file=sys.stderr)
            a, b = statistics.median(nossos), statistics.median(deles)
            print("| %s | %.3f | %.3f | %.3f | %s | %s |" % (
                "{:,}".format(n), a, b, a / b, " ".join("%.3f" % x for x in nossos),
                " ".join("%.3f" % x for x in deles)))
            sys.stdout.flush()
    finally:
        if not args.scratch:
            shutil.rmtree(rascunho, ignore_errors=True)


if __name__ == "__main__":
    main()
