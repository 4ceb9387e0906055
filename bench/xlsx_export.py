#!/usr/bin/env python3
"""Speed and memory of the workbook export and import on a realistic register
of 1,000,000 clients, each against its floor, printed as one markdown table
with a verdict per row.

  export        `exporta_clientes --xlsx -o SAIDA.xlsx`: every cell decided,
                a new 0600 file, fsync, rename, fsync of the directory.
  export floor  bench/xlsx_floor: the same cells through libxlsxwriter in its
                constant-memory mode, nothing decided, then an fsync.
  import        `importa_clientes SAIDA.xlsx` of the exported workbook into an
                empty directory, the whole run: read, checks, sort, save with
                fsync.
  import floor  `bench/le_planilha piso SAIDA.xlsx`: inflates the sheet and
                parses it with expat, handlers doing nothing, building nothing.

The exporter writes its texts as inline strings (the library's constant-
memory mode); spreadsheet programs and openpyxl save them as shared strings
(one table of every text, cells holding an index). So the import and its
floor are also timed on a copy of the exported workbook with its texts moved
into a shared-strings part, the rest unchanged.

Before timing, both workbooks are made once and their parts compared: all
but docProps/core.xml (which holds the time of writing) must be the same
bytes, so the floor writes exactly the export's cells; and the workbook is
imported once and the register it gives compared, through the test oracle,
with the images the register's clients give in list order. Targets: the
export's median time at most 1.25 times its floor's and its peak RSS
(bench/mede_pico) at most the register's size plus 32 MB; the import's
median time at most 2 times its floor's. Each time is the median of --repeat
runs (at least 5), each program run in turn with its floor so a change in
the machine's load reaches both; the exit status is 1 when a target is
missed.

The register is `gera_cadastro realista N`, checked clean with
verifica_clientes. With --cpus the programs run pinned to those cores.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

from export_import import MIN_REPEAT, check_clean, cores, oracle

TIME_TARGET = 1.25
IMPORT_TARGET = 2.0
RSS_MARGIN = 32 * 1000 * 1000


def run_measured(mede_pico, argv, cpus, cwd, report):
    """(wall-clock seconds, peak RSS in bytes) of one run of argv."""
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
        # The time of writing: in docProps/core.xml, and in the sheet's
        # base header.
        when = re.compile(rb"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \|")
        return all(when.sub(b"", za.read(n)) == when.sub(b"", zb.read(n))
                   for n in names if n != "docProps/core.xml")


def with_shared_strings(source, target):
    """Writes `source` (a workbook with inline strings) to `target` with every
    inline string of its sheet moved into xl/sharedStrings.xml, each distinct
    text once, as spreadsheet programs save it."""
    table, texts = {}, []

    def index(m):
        text = m.group(1)
        k = table.setdefault(text, len(texts))
        if k == len(texts):
            texts.append(text)
        return b't="s"><v>%d</v>' % k
    main_ns = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    relation = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
    content_type = (b"application/vnd.openxmlformats-officedocument.spreadsheetml."
                    b"sharedStrings+xml")
    with zipfile.ZipFile(source) as zs, \
            zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as zt:
        for name in zs.namelist():
            data = zs.read(name)
            if name == "xl/worksheets/sheet1.xml":
                data = re.sub(rb't="inlineStr"><is><t>(.*?)</t></is>', index, data)
            elif name == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" '
                                    b'ContentType="' + content_type + b'"/></Types>')
            elif name == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdSst" Type="'
                                    + relation + b'" Target="sharedStrings.xml"/>'
                                    b"</Relationships>")
            zt.writestr(name, data)
        zt.writestr("xl/sharedStrings.xml",
                    b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst %s count="%d" '
                    b'uniqueCount="%d">' % (main_ns, len(texts), len(texts))
                    + b"".join(b"<si><t>%s</t></si>" % t for t in texts) + b"</sst>")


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
    read_floor = os.path.join(build, "bench", "le_planilha")
    mede_pico = os.path.join(build, "bench", "mede_pico")
    verifica = os.path.join(build, "tools", "verifica_clientes")
    importa = os.path.join(build, "tools", "importa_clientes")
    exporta = os.path.join(build, "tools", "exporta_clientes")
    for program in (gera, floor, read_floor, mede_pico, verifica, importa, exporta):
        if not os.access(program, os.X_OK):
            sys.exit("not built: " + program)

    load_before = os.getloadavg()
    work = tempfile.mkdtemp(prefix="xlsx_export_")
    report = os.path.join(work, "pico.txt")
    try:
        register = os.path.join(work, "clientes.txt")
        subprocess.run([gera, "realista", str(args.size), register], check=True)
        check_clean(verifica, register)
        register_size = os.path.getsize(register)
        exported = os.path.join(work, "exportado.xlsx")
        floored = os.path.join(work, "piso.xlsx")
        export_argv = [exporta, "--xlsx", "-o", exported, register]
        floor_argv = [floor, register, floored]
        run_measured(mede_pico, export_argv, None, work, report)
        run_measured(mede_pico, floor_argv, None, work, report)
        if not same_cells(exported, floored):
            sys.exit("the floor's workbook differs from the export's")
        xlsx_size = os.path.getsize(exported)
        times = {name: [] for name in ("export", "floor", "import", "read_floor", "import_sst",
                                        "read_floor_sst")}
        peaks = {name: [] for name in times}

        def measure(name, argv, cwd=work, before=None):
            if before:
                before()
            seconds, peak = run_measured(mede_pico, argv, args.cpus, cwd, report)
            times[name].append(seconds)
            peaks[name].append(peak)

        for _ in range(args.repeat):
            measure("floor", floor_argv)
            measure("export", export_argv)

        # The import of the exported workbook into an empty directory.
        target = os.path.join(work, "vazio")

        def empty_target():
            shutil.rmtree(target, ignore_errors=True)
            os.mkdir(target)
        shared = os.path.join(work, "compartilhadas.xlsx")
        with_shared_strings(exported, shared)
        expected = oracle.encode_all(oracle.insertion_order(oracle.read_register(register)))
        for suffix, workbook in (("", exported), ("_sst", shared)):
            import_argv = [importa, workbook]
            empty_target()
            run_measured(mede_pico, import_argv, None, target, report)
            with open(os.path.join(target, "clientes.txt"), "rb") as f:
                if f.read() != expected:
                    sys.exit("the import of %s differs from the register" % workbook)
            read_floor_argv = [read_floor, "piso", workbook]
            for _ in range(args.repeat):
                measure("read_floor" + suffix, read_floor_argv)
                measure("import" + suffix, import_argv, target, empty_target)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    median = {name: statistics.median(t) for name, t in times.items()}
    peak = max(peaks["export"])
    rss_limit = register_size + RSS_MARGIN
    verdicts = {
        "time": median["export"] <= TIME_TARGET * median["floor"],
        "rss": peak <= rss_limit,
        "import": median["import"] <= IMPORT_TARGET * median["read_floor"],
        "import_sst": median["import_sst"] <= IMPORT_TARGET * median["read_floor_sst"],
    }
    shown = lambda met: "met" if met else "**missed**"
    print("%d clients (realistic register, %.0f MB; workbook %.0f MB), median of %d "
          "interleaved runs%s; load average %.2f before, %.2f after, on %d CPUs\n"
          % (args.size, register_size / 1e6, xlsx_size / 1e6, args.repeat,
             "" if args.cpus is None else ", pinned to cores %s"
             % ",".join(map(str, sorted(args.cpus))),
             load_before[0], load_after[0], os.cpu_count()))
    print("| operation | measured | floor | floor measured | ratio | target | verdict |")
    print("|---|---:|---|---:|---:|---:|---|")
    print("| export, --xlsx -o (fsync), s | %.3f | `xlsx_floor`: the same cells through the library"
          " | %.3f | %.2f | ≤ %.2f | %s |"
          % (median["export"], median["floor"], median["export"] / median["floor"], TIME_TARGET,
             shown(verdicts["time"])))
    print("| export, peak RSS, MB | %.1f | the register's size + 32 MB | %.1f | %.2f | ≤ 1 | %s |"
          % (peak / 1e6, rss_limit / 1e6, peak / rss_limit, shown(verdicts["rss"])))
    print("| import of the workbook into an empty directory, s | %.3f | `le_planilha piso`: "
          "inflate the sheet, parse it with expat | %.3f | %.2f | ≤ %.2f | %s |"
          % (median["import"], median["read_floor"], median["import"] / median["read_floor"],
             IMPORT_TARGET, shown(verdicts["import"])))
    print("| the same, texts as shared strings (as spreadsheet programs save), s | %.3f | "
          "`le_planilha piso` of that workbook | %.3f | %.2f | ≤ %.2f | %s |"
          % (median["import_sst"], median["read_floor_sst"],
             median["import_sst"] / median["read_floor_sst"], IMPORT_TARGET,
             shown(verdicts["import_sst"])))
    print("\npeak RSS (MB): export %.1f, its floor %.1f; import %.1f, its floor %.1f; "
          "with shared strings %.1f, its floor %.1f"
          % tuple(max(peaks[k]) / 1e6 for k in times))
    print("runs (s): " + "; ".join("%s %s" % (name, " ".join("%.3f" % t for t in runs))
                                  for name, runs in times.items()))
    return 0 if all(verdicts.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
