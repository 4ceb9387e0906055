#!/usr/bin/env python3
"""Speed and memory of the workbook export on a realistic register of
1,000,000 clients, against its floor, printed as one markdown table with a
verdict per row.

  export   `exporta_clientes --xlsx -o SAIDA.xlsx`: every cell decided, a
           new 0600 file, fsync, rename, fsync of the directory.
  floor    bench/xlsx_floor: the same cells through libxlsxwriter in its
           constant-memory mode, nothing decided, then an fsync.

Before timing, both workbooks are made once and their parts compared: all
but docProps/core.xml (which holds the time of writing) must be the same
bytes, so the floor writes exactly the export's cells. Targets: the export's
median time at most 1.25 times the floor's; its peak RSS (bench/mede_pico) at
most the register's size plus 32 MB. Each time is the median of --repeat
runs (at least 5), the two programs run in turn so a change in the machine's
load reaches both; the exit status is 1 when a target is missed.

The register is `gera_cadastro realista N`, checked clean with
verifica_clientes. With --cpus the programs run pinned to those cores.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

from export_import import MIN_REPEAT, check_clean, cores

TIME_TARGET = 1.25
RSS_MARGIN = 32 * 1000 * 1000


def run_measured(mede_pico, argv, cpus, cwd):
    """(wall-clock seconds, peak RSS in bytes) of one run of argv."""
    report = os.path.join(cwd, "pico.txt")
    pin = None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))
    start = time.perf_counter()
    r = subprocess.run([mede_pico, report, *argv], cwd=cwd, preexec_fn=pin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    with open(report) as f:
        status, kib = map(int, f.read().split())
    if r.returncode != 0 or status != 0:
        sys.exit("failed (%d): %s\n%s" % (status, " ".join(argv), r.stderr.decode()))
    return elapsed, kib * 1024


def same_cells(a, b):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        names = za.namelist()
        if names != zb.namelist():
            return False
        return all(za.read(n) == zb.read(n) for n in names if n != "docProps/core.xml")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__))), "build"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=MIN_REPEAT)
    parser.add_argument("--cpus", type=cores, default=None,
                        help="cores to pin the measured programs to (e.g. 8-9)")
    args = parser.parse_args()
    if args.repeat < MIN_REPEAT:
        parser.error("--repeat must be at least %d" % MIN_REPEAT)
    build = os.path.abspath(args.build)
    gera = os.path.join(build, "bench", "gera_cadastro")
    floor = os.path.join(build, "bench", "xlsx_floor")
    mede_pico = os.path.join(build, "bench", "mede_pico")
    verifica = os.path.join(build, "tools", "verifica_clientes")
    exporta = os.path.join(build, "tools", "exporta_clientes")
    for program in (gera, floor, mede_pico, verifica, exporta):
        if not os.access(program, os.X_OK):
            sys.exit("not built: " + program)

    load_before = os.getloadavg()
    work = tempfile.mkdtemp(prefix="xlsx_export_")
    try:
        register = os.path.join(work, "clientes.txt")
        subprocess.run([gera, "realista", str(args.size), register], check=True)
        check_clean(verifica, register)
        register_size = os.path.getsize(register)
        exported = os.path.join(work, "exportado.xlsx")
        floored = os.path.join(work, "piso.xlsx")
        export_argv = [exporta, "--xlsx", "-o", exported, register]
        floor_argv = [floor, register, floored]
        run_measured(mede_pico, export_argv, None, work)
        run_measured(mede_pico, floor_argv, None, work)
        if not same_cells(exported, floored):
            sys.exit("the floor's workbook differs from the export's")
        xlsx_size = os.path.getsize(exported)
        times = {"export": [], "floor": []}
        peaks = {"export": [], "floor": []}
        for _ in range(args.repeat):
            for name, argv in (("floor", floor_argv), ("export", export_argv)):
                seconds, peak = run_measured(mede_pico, argv, args.cpus, work)
                times[name].append(seconds)
                peaks[name].append(peak)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    export_s, floor_s = (statistics.median(times[k]) for k in ("export", "floor"))
    peak = max(peaks["export"])
    rss_limit = register_size + RSS_MARGIN
    time_met = export_s <= TIME_TARGET * floor_s
    rss_met = peak <= rss_limit
    print("%d clients (realistic register, %.0f MB; workbook %.0f MB), %s, median of %d "
          "interleaved runs%s; load average %.2f before, %.2f after, on %d CPUs\n"
          % (args.size, register_size / 1e6, xlsx_size / 1e6,
             "exporta_clientes --xlsx -o", args.repeat,
             "" if args.cpus is None else ", pinned to cores %s"
             % ",".join(map(str, sorted(args.cpus))),
             load_before[0], load_after[0], os.cpu_count()))
    print("| measure | export | floor | ratio or limit | target | verdict |")
    print("|---|---:|---:|---:|---:|---|")
    print("| time (s) | %.3f | %.3f | %.3f | ≤ %.2f | %s |"
          % (export_s, floor_s, export_s / floor_s, TIME_TARGET,
             "met" if time_met else "**missed**"))
    print("| peak RSS (MB) | %.1f | %.1f | %.1f | ≤ register + 32 | %s |"
          % (peak / 1e6, max(peaks["floor"]) / 1e6, rss_limit / 1e6,
             "met" if rss_met else "**missed**"))
    print("\nruns (s): export %s; floor %s"
          % (" ".join("%.3f" % t for t in times["export"]),
             " ".join("%.3f" % t for t in times["floor"])))
    return 0 if time_met and rss_met else 1


if __name__ == "__main__":
    sys.exit(main())
