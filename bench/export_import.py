#!/usr/bin/env python3
"""Speed of the spreadsheet exchange: exporta_clientes and importa_clientes on
a realistic register of 1,000,000 clients, each beside its floor measured in
the same run, printed as one markdown table with a verdict per row.

  export          `exporta_clientes [--planilha]` into a pipe read by `cat`;
                  floor: `cat` of the same CSV into the same kind of pipe.
  export -o       the same to a file with -o (new file, fsync, rename), against
                  the same floor; and the floor of any -o, `dd conv=fsync` of
                  the CSV to a new file, with the export against it.
  import          `importa_clientes` of that CSV into an empty directory
                  (read, check, sort, save with fsync); floor: `cat` of the
                  CSV into a pipe plus cad_client's own load and save of the
                  same register (keys "6", then two keys).
  update          `importa_clientes --atualizar` of a CSV of 1,000 rows of the
                  register (every income one real more, every fourth name
                  changed, so those clients move) on the register as
                  cad_client saves it; floor: cad_client's load and save of
                  that same register. Both start from a fresh copy (untimed,
                  then `sync`). Target: at most 1.5. Then the same with a
                  CSV of 100,000 rows, against the same floor and target.
                  --update-only measures these rows alone.

The target is a ratio of at most 3 to the floor (the exit status is 1 when a
row with a target misses it). Each figure is the median of --repeat runs
(wall clock, at least 5), each run of a command next to a run of its floor,
so that a change in the machine's load reaches both. The load average before
and after is printed with the table.

The register is `gera_cadastro realista N`: common first names and surnames
drawn with falling frequencies, particles, accents, names typed all upper or
lower case; valid and distinct CPFs, codes 1..N shuffled, valid dates and
incomes in cents. It is checked clean with verifica_clientes before use, and
each dialect's first import is compared, through the test oracle
tests/oracle/oracle.py, with the images the register's clients give in list
order: every row is imported, and imported exactly.

With --cpus the measured commands run pinned to those cores.
Only the standard library (and the oracle) is used.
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

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "oracle"))
import oracle  # noqa: E402

TARGET = 3.0
UPDATE_TARGET = 1.5
UPDATED_ROWS = (1000, 100_000)
MIN_REPEAT = 5


def cores(text):
    """ "8-9" or "8,9" as a set of core numbers."""
    chosen = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    return chosen


def run_once(command, cpus, cwd=None, stdin=None, before=None):
    """Wall-clock seconds of one run of `command` (a shell line)."""
    if before:
        before()
    pin = None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))
    start = time.perf_counter()
    r = subprocess.run(command, shell=True, cwd=cwd, input=stdin, preexec_fn=pin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (r.returncode, command, r.stderr.decode()))
    return elapsed


def interleaved(commands, repeat):
    """Medians of `repeat` rounds of every command in turn: {name: seconds}.
    `commands` maps a name to a function that runs it once."""
    times = {name: [] for name in commands}
    for _ in range(repeat):
        for name, once in commands.items():
            times[name].append(once())
    return {name: statistics.median(t) for name, t in times.items()}


def check_clean(verifica, register):
    r = subprocess.run([verifica, register], capture_output=True)
    if r.returncode != 0 or b"aviso:" in r.stdout:
        sys.exit("the register is not clean:\n" + r.stdout.decode(errors="replace")[-2000:])


def sheet_of_changes(csv, count, seed=17):
    """RFC 4180 rows of `count` clients of the exported `csv`, each income one
    real more and every fourth name replaced; with the changes the oracle
    applies and the codes in row order."""
    with open(csv, "rb") as f:
        lines = f.read().split(b"\r\n")
    header, body = lines[0], [line for line in lines[1:] if line]
    picked = random.Random(seed).sample(body, count)
    out, changes, codes = [header], {}, []
    for k, line in enumerate(picked):
        code, name, cpf, income, dn = line.split(b",")  # the generated names hold no comma
        new_income = float(income) + 1
        change = {"renda": float("%.2f" % new_income)}
        if k % 4 == 0:
            name = b"Renomeado %d" % k
            change["nome"] = name
        out.append(b",".join([code, name, cpf, b"%.2f" % new_income, dn]))
        changes[int(code)] = change
        codes.append(int(code))
    return b"\r\n".join(out) + b"\r\n", changes, codes


def measure_update(work, register, exporta, importa, cad_client, cpus, repeat, count):
    """--atualizar of `count` changed rows against a load and save, both on
    the register as cad_client saves it (in list order)."""
    saved = os.path.join(work, "salvo")
    os.makedirs(saved, exist_ok=True)
    shutil.copyfile(register, os.path.join(saved, "clientes.txt"))
    run_once(cad_client, None, cwd=saved, stdin=b"6xx")
    saved_register = os.path.join(saved, "clientes.txt")
    subprocess.run([exporta, "-o", os.path.join(work, "todos.csv"), saved_register], check=True)
    sheet, changes, codes = sheet_of_changes(os.path.join(work, "todos.csv"), count)
    with open(os.path.join(work, "mudancas.csv"), "wb") as f:
        f.write(sheet)
    directories = {name: os.path.join(work, name) for name in ("atualiza", "carga")}

    def fresh(name):
        def copy():
            os.makedirs(directories[name], exist_ok=True)
            shutil.copyfile(saved_register, os.path.join(directories[name], "clientes.txt"))
            os.sync()
        return copy
    update = "%s --atualizar ../mudancas.csv" % importa
    run_once(update, cpus, cwd=directories["atualiza"], before=fresh("atualiza"))
    expected = oracle.encode_all(oracle.update_order(oracle.read_register(saved_register),
                                                     changes, (), codes))
    with open(os.path.join(directories["atualiza"], "clientes.txt"), "rb") as f:
        if f.read() != expected:
            sys.exit("the update differs from the register the oracle expects")
    m = interleaved({
        "load_save": lambda: run_once(cad_client, cpus, cwd=directories["carga"], stdin=b"6xx",
                                      before=fresh("carga")),
        "update": lambda: run_once(update, cpus, cwd=directories["atualiza"],
                                   before=fresh("atualiza")),
    }, repeat)
    return ("update, --atualizar of %d changed rows (%d renamed)"
            % (count, sum("nome" in c for c in changes.values())), m["update"],
            "load and save of the register", m["load_save"], UPDATE_TARGET)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=MIN_REPEAT)
    parser.add_argument("--cpus", type=cores, default=None,
                        help="cores to pin the measured commands to (e.g. 8-9)")
    parser.add_argument("--update-only", action="store_true",
                        help="only the --atualizar rows")
    args = parser.parse_args()
    if args.repeat < MIN_REPEAT:
        parser.error("--repeat must be at least %d" % MIN_REPEAT)
    tool = lambda name: os.path.join(os.path.abspath(args.build), "tools", name)
    exporta, importa, verifica = tool("exporta_clientes"), tool("importa_clientes"), \
        tool("verifica_clientes")
    cad_client = os.path.join(os.path.abspath(args.build), "cad_client")
    gera = os.path.join(os.path.abspath(args.build), "bench", "gera_cadastro")
    for program in (exporta, importa, verifica, cad_client, gera):
        if not os.access(program, os.X_OK):
            sys.exit("not built: " + program)

    load_before = os.getloadavg()
    work = tempfile.mkdtemp(prefix="export_import_")
    rows = []  # (operation, seconds, floor name, floor seconds, target or None)
    try:
        register = os.path.join(work, "clientes.txt")
        subprocess.run([gera, "realista", str(args.size), register], check=True)
        check_clean(verifica, register)
        expected = oracle.encode_all(oracle.insertion_order(oracle.read_register(register)))
        cpus = args.cpus
        for name, dialect in (() if args.update_only else
                              (("RFC 4180", ""), ("--planilha", " --planilha"))):
            csv = os.path.join(work, "clientes%s.csv" % dialect.replace(" ", ""))
            subprocess.run("%s%s -o %s" % (exporta, dialect, csv), shell=True, cwd=work,
                           check=True)
            cat = "cat %s | cat >/dev/null" % csv
            m = interleaved({
                "cat": lambda: run_once(cat, cpus),
                "export": lambda: run_once("%s%s | cat >/dev/null" % (exporta, dialect), cpus,
                                           cwd=work),
            }, args.repeat)
            rows.append(("export, %s, into a pipe" % name, m["export"], "`cat` CSV into a pipe",
                         m["cat"], TARGET))
            m = interleaved({
                "cat": lambda: run_once(cat, cpus),
                "fsync": lambda: run_once("dd if=%s of=copia.csv bs=256k conv=fsync status=none"
                                          % csv, cpus, cwd=work),
                "export": lambda: run_once("%s%s -o saida.csv" % (exporta, dialect), cpus,
                                           cwd=work),
            }, args.repeat)
            rows.append(("export, %s, -o (fsync)" % name, m["export"], "`cat` CSV into a pipe",
                         m["cat"], TARGET))
            rows.append(("CSV copied to a new file with fsync (`dd conv=fsync`)", m["fsync"],
                         "`cat` CSV into a pipe", m["cat"], None))
            rows.append(("export, %s, -o (fsync)" % name, m["export"],
                         "CSV to a new file with fsync", m["fsync"], TARGET))

            # cad_client's own load and save of the same register, in a copy.
            copy = os.path.join(work, "copia")
            os.makedirs(copy, exist_ok=True)
            shutil.copyfile(register, os.path.join(copy, "clientes.txt"))
            target = os.path.join(work, "vazio")

            def empty_target():
                shutil.rmtree(target, ignore_errors=True)
                os.mkdir(target)
            empty_target()
            run_once("%s %s" % (importa, csv), cpus, cwd=target)
            with open(os.path.join(target, "clientes.txt"), "rb") as f:
                if f.read() != expected:
                    sys.exit("the import of the %s CSV differs from the register" % name)
            m = interleaved({
                "cat": lambda: run_once(cat, cpus),
                "load_save": lambda: run_once(cad_client, cpus, cwd=copy, stdin=b"6xx"),
                "import": lambda: run_once("%s %s" % (importa, csv), cpus, cwd=target,
                                           before=empty_target),
            }, args.repeat)
            rows.append(("import, %s" % name, m["import"], "`cat` + load and save",
                         m["cat"] + m["load_save"], TARGET))
        for count in UPDATED_ROWS:
            rows.append(measure_update(work, register, exporta, importa, cad_client, cpus,
                                       args.repeat, count))
        size_mb = os.path.getsize(os.path.join(work, "todos.csv")) / 1e6
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    print("%d clients (realistic register, CSV %.0f MB), median of %d interleaved runs%s; "
          "load average %.2f before, %.2f after, on %d CPUs\n"
          % (args.size, size_mb, args.repeat,
             "" if cpus is None else ", pinned to cores %s" % ",".join(map(str, sorted(cpus))),
             load_before[0], load_after[0], os.cpu_count()))
    print("| operation | time (s) | floor | floor (s) | ratio | target | verdict |")
    print("|---|---:|---|---:|---:|---:|---|")
    missed = False
    for name, seconds, floor_name, floor, target in rows:
        ratio = seconds / floor
        if target is None:
            verdict, shown = "(floor of -o)", "—"
        else:
            met = ratio <= target
            missed = missed or not met
            verdict, shown = ("met" if met else "**missed**"), "≤ %g" % target
        print("| %s | %.3f | %s | %.3f | %.2f | %s | %s |"
              % (name, seconds, floor_name, floor, ratio, shown, verdict))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
