#!/usr/bin/env python3
"""Times the importer on each small hostile workbook (the makers are in
tests/tools/hostile_workbooks.py) and prints its time and peak RSS beside the
goal: read or refused in at most 2 s and 128 MiB per started MiB of file.
With --base, an older importer runs each file too, for the before and after.
With --libreoffice, a workbook of 1,048,575 clients (a sheet's full height
below the header) saved by LibreOffice from a CSV is read too, and must stay within 10 % of the base's figures.

  hostile_workbooks.py IMPORTA [--base IMPORTA_ANTIGO] [--libreoffice]
                       [--only WORD] [--timeout S]

Run it pinned away from the benchmark cores of others (taskset -c 9-11).
Never a test: ctest checks only what comes of each file
(tests/tools/hostile_workbooks_test.py).
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import hostile_workbooks  # noqa: E402

MIB = 1 << 20
LIMIT_AS = 8 << 30  # room for what the old reader takes, so it is measured, not killed


def measure(importa, path, timeout):
    """(seconds, peak RSS in MiB, status, first line of stderr) of one
    import of `path` into an empty directory; status None on a timeout."""
    where = tempfile.mkdtemp(prefix="hostil_")
    try:
        argv = ["/usr/bin/time", "-f", "@@ %e %M", importa, path]
        p = subprocess.Popen(argv, cwd=where, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True, preexec_fn=lambda: resource.setrlimit(
                                 resource.RLIMIT_AS, (LIMIT_AS, LIMIT_AS)))
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)  # the importer with its timer
            p.communicate()
            return float(timeout), float("nan"), None, "(time out)"
        r = subprocess.CompletedProcess(argv, p.returncode, out, err)
        lines = r.stderr.decode(errors="replace").splitlines()
        mark = [ln for ln in lines if ln.startswith("@@ ")][-1].split()
        rest = [ln for ln in lines if not ln.startswith("@@ ") and not ln.startswith("Command")]
        first = rest[0] if rest else r.stdout.decode(errors="replace").strip().splitlines()[-1]
        return float(mark[1]), int(mark[2]) / 1024, r.returncode, first[:90] + (
            " (+%d lines)" % (len(rest) - 1) if len(rest) > 1 else "")
    finally:
        shutil.rmtree(where, ignore_errors=True)


def verdict(size, seconds, peak):
    started = -(-size // MIB)
    ok = seconds <= 2.0 and peak <= 128 * started
    return ("met" if ok else "MISSED"), 128 * started


def cpf(k):
    """A valid CPF, formatted, for client `k`."""
    d = [int(c) for c in f"{(k * 7919) % 10**9:09d}"]
    for n in (10, 11):
        r = sum(x * (n - i) for i, x in enumerate(d)) * 10 % 11
        d.append(0 if r == 10 else r)
    s = "".join(map(str, d))
    return f"{s[:3]}.{s[3:6]}.{s[6:9]}-{s[9:]}"


def libreoffice_workbook(where):
    """1,048,575 clients (a sheet's full height below the header) written as
    a CSV and saved as .xlsx by LibreOffice (headless, a profile of its own):
    codes and incomes become numbers, the rest text."""
    made = os.path.join(where, "clientes.csv")
    with open(made, "w", encoding="utf-8") as f:
        f.write("codigo;nome;CPF;renda;dn\n")
        for k in range(1, 1048576):
            f.write(f"{k};Cliente {k:07d} da Silva;{cpf(k)};{1000 + k % 5000}.5;"
                    f"{1 + k % 28:02d}/{1 + k % 12:02d}/{1950 + k % 50}\n")
    out = os.path.join(where, "lo")
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(where, "perfil"),
                    "--headless", "--infilter=CSV:59,34,76,1", "--convert-to", "xlsx", "--outdir",
                    out, made], check=True, capture_output=True, timeout=1800)
    return os.path.join(out, "clientes.xlsx")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("importa")
    ap.add_argument("--base")
    ap.add_argument("--libreoffice", action="store_true")
    ap.add_argument("--only")
    ap.add_argument("--timeout", type=float, default=180)
    a = ap.parse_args()
    a.importa = os.path.abspath(a.importa)
    a.base = a.base and os.path.abspath(a.base)
    where = tempfile.mkdtemp(prefix="hostis_")
    runs = [("after", a.importa)] + ([("before", a.base)] if a.base else [])
    print("| file | size | whose | run | time s | peak MiB | bound MiB | verdict | outcome |")
    print("|---|---|---|---|---|---|---|---|---|")
    try:
        for label, make, whose in hostile_workbooks.TABLE:
            if a.only and a.only not in label:
                continue
            path = os.path.join(where, make.__name__ + (".ods" if ".ods" in label else ".xlsx"))
            make(path)
            size = os.path.getsize(path)
            for run, importa in runs:
                seconds, peak, status, first = measure(importa, path, a.timeout)
                v, bound = verdict(size, seconds, peak)
                print(f"| {label} | {size / 1e6:.3g} MB | {whose} | {run} | {seconds:.2f} | "
                      f"{peak:.0f} | {bound} | {v} | {status}: {first} |", flush=True)
            os.unlink(path)
        if a.libreoffice:
            path = libreoffice_workbook(where)
            size = os.path.getsize(path)
            figures = {run: measure(importa, path, a.timeout) for run, importa in runs}
            for run, (seconds, peak, status, first) in figures.items():
                v = "-"
                if run == "after" and "before" in figures:
                    b = figures["before"]
                    v = "met" if seconds <= 1.10 * b[0] and peak <= 1.10 * b[1] else "MISSED"
                print(f"| 1,048,575 clients saved by LibreOffice | {size / 1e6:.3g} MB | - | {run} "
                      f"| {seconds:.2f} | {peak:.0f} | within 10 % of before | {v} | "
                      f"{status}: {first} |", flush=True)
    finally:
        shutil.rmtree(where, ignore_errors=True)


if __name__ == "__main__":
    main()
