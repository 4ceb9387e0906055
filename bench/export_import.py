#!/usr/bin/env python3
"""Speed of the spreadsheet exchange: exporta_clientes and importa_clientes on
a register of 1,000,000 clients, each beside its baseline measured in the
same run, printed as one markdown table.

  export          `exporta_clientes [--planilha]` into a pipe read by `cat`;
                  baseline: `cat` of the same CSV into the same kind of pipe.
  export -o       the same to a file with -o (new file, fsync, rename).
  import          `importa_clientes` of that CSV into an empty directory
                  (read, check, sort, save with fsync); baseline: `cat` of the
                  CSV into a pipe plus cad_client's own load and save of the
                  same register (keys "6", then two keys).

The target is a ratio of at most 3 to the baseline (the exit status is 1
when a row misses it). The export's exact shortest incomes (std::to_chars)
alone cost about twice the cat baseline. Each figure is the best of --repeat
runs (wall clock). The register is random but clean (valid CPFs
and dates, unique codes, positive incomes), so every row is imported; it is
built once with a fixed seed. With --cpus the measured commands run pinned to
those cores (the machine keeps cores 12-14 for timing).

Only the standard library is used.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGE = struct.Struct("<i30s15sd11s4x")  # 72 bytes, packed, little-endian
assert IMAGE.size == 72
SEED = 20261222
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ    áéíóúãõçÁÉÇ"
TARGET = 3.0


def cpf_digits(nine):
    digits = list(nine)
    for n in (9, 10):
        total = sum(d * w for d, w in zip(digits, range(n + 1, 1, -1)))
        digits.append(0 if total % 11 < 2 else 11 - total % 11)
    return "".join(map(str, digits))


def write_register(path, n):
    """n clean clients in file order (not name order: the load sorts them)."""
    rng = random.Random(SEED + n)
    codes = rng.sample(range(1, 2**31), n)
    # Distinct CPFs, so that the import has no warning to print.
    bases = rng.sample(range(10**8, 10**9 - 1), n)
    with open(path, "wb") as out:
        block = []
        for code, base in zip(codes, bases):
            name = "".join(rng.choices(LETTERS, k=rng.randint(2, 14))).encode()[:29]
            digits = cpf_digits([int(c) for c in str(base)])
            if len(set(digits)) == 1:
                digits = cpf_digits([1, 2, 3, 4, 5, 6, 7, 8, 9])
            cpf = digits if code % 2 else "%s.%s.%s-%s" % (digits[:3], digits[3:6],
                                                           digits[6:9], digits[9:])
            income = round(rng.uniform(0.01, 50000.0), rng.choice((0, 2, 5)))
            income = income if income > 0 else 0.01
            dn = "%02d/%02d/%04d" % (rng.randint(1, 28), rng.randint(1, 12),
                                     rng.randint(1900, 2026))
            block.append(IMAGE.pack(code, name, cpf.encode(), income, dn.encode()))
            if len(block) == 65536:
                out.write(b"".join(block))
                block.clear()
        out.write(b"".join(block))


def cores(text):
    """ "12-14" or "12,13" as a set of core numbers."""
    chosen = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    return chosen


def pin(cpus):
    if cpus is None:
        return None

    def child():
        os.sched_setaffinity(0, cpus)
    return child


def timed(command, cpu, cwd=None, stdin=None, repeat=3, before=None):
    """Best wall-clock time of `command` (a shell line) over `repeat` runs."""
    best = None
    for _ in range(repeat):
        if before:
            before()
        start = time.perf_counter()
        r = subprocess.run(command, shell=True, cwd=cwd, input=stdin, preexec_fn=pin(cpu),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if r.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (r.returncode, command, r.stderr.decode()))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cpus", type=cores, default=None,
                        help="cores to pin the measured commands to (e.g. 12-14)")
    args = parser.parse_args()
    exporta = os.path.join(args.build, "tools", "exporta_clientes")
    importa = os.path.join(args.build, "tools", "importa_clientes")
    cad_client = os.path.join(args.build, "cad_client")
    for program in (exporta, importa, cad_client):
        if not os.access(program, os.X_OK):
            sys.exit("not built: " + program)

    work = tempfile.mkdtemp(prefix="export_import_")
    try:
        register = os.path.join(work, "clientes.txt")
        write_register(register, args.size)
        rows = []
        for name, dialect in (("RFC 4180", ""), ("--planilha", " --planilha")):
            csv = os.path.join(work, "clientes%s.csv" % dialect.replace(" ", ""))
            subprocess.run("%s%s -o %s" % (exporta, dialect, csv), shell=True, cwd=work,
                           check=True)
            cat = timed("cat %s | cat >/dev/null" % csv, args.cpus, repeat=args.repeat)
            export = timed("%s%s | cat >/dev/null" % (exporta, dialect), args.cpus, cwd=work,
                           repeat=args.repeat)
            export_o = timed("%s%s -o saida.csv" % (exporta, dialect), args.cpus, cwd=work,
                             repeat=args.repeat)
            rows.append(("export, %s, into a pipe" % name, export, "cat", cat))
            rows.append(("export, %s, -o (fsync)" % name, export_o, "cat", cat))

            # cad_client's own load and save of the same register, in a copy.
            copy = os.path.join(work, "copia")
            os.makedirs(copy, exist_ok=True)
            shutil.copyfile(register, os.path.join(copy, "clientes.txt"))
            load_save = timed(cad_client, args.cpus, cwd=copy, stdin=b"6xx",
                              repeat=args.repeat)
            target = os.path.join(work, "vazio")

            def empty_target():
                shutil.rmtree(target, ignore_errors=True)
                os.mkdir(target)
            imported = timed("%s %s" % (importa, csv), args.cpus, cwd=target,
                             repeat=args.repeat, before=empty_target)
            rows.append(("import, %s" % name, imported, "cat + load and save",
                         cat + load_save))
        size_mb = os.path.getsize(os.path.join(work, "clientes.csv")) / 1e6
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("%d clients (CSV %.0f MB), best of %d%s\n"
          % (args.size, size_mb, args.repeat,
             "" if args.cpus is None else ", pinned to cores %s" % sorted(args.cpus)))
    print("| operation | time (s) | baseline | baseline (s) | ratio | target |")
    print("|---|---:|---|---:|---:|---:|")
    worst = 0.0
    for name, seconds, base_name, base in rows:
        ratio = seconds / base
        worst = max(worst, ratio)
        print("| %s | %.3f | %s | %.3f | %.2f | ≤ %.0f |" % (name, seconds, base_name, base,
                                                           ratio, TARGET))
    return 0 if worst <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
