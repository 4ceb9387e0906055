"""The progress line of exporta_clientes and importa_clientes, on the real
commands: their standard error a pseudo-terminal (python's pty), and again a
pipe, where nothing but their messages may appear.

A line is drawn only once the run has lasted about a second, so each run is
made to last that long whatever the machine's speed: the workbook export is
stopped (SIGSTOP) a fifth of a second into its work and let go on after the
wait, as a busy machine would hold it; the CSV export writes to a reader that waits
before reading; the importer reads a FIFO written only after the wait (the
reading of the rows and the save then begin past the second).

Output files, standard output and statuses must be the same either way.

Environment: EXPORTA_CLIENTES, IMPORTA_CLIENTES (binaries); EXPORTA_GRAVA_XLSX
and IMPORTA_LE_PLANILHAS (1 when the build writes and reads workbooks).
"""

import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
from oracle import Record, cpf_digits, encode, encode_all  # noqa: E402

EXPORTA = os.environ["EXPORTA_CLIENTES"]
IMPORTA = os.environ["IMPORTA_CLIENTES"]
WRITES_XLSX = os.environ.get("EXPORTA_GRAVA_XLSX") == "1"
READS_WORKBOOKS = os.environ.get("IMPORTA_LE_PLANILHAS") == "1"
WAIT = 1.3  # seconds: past the second after which the line is drawn


def line_pattern(command, step, unit):
    """One drawing of the line: carriage return, command, step, how much of
    how much, the percentage."""
    amount = r"[\d.]+" if unit != "MB" else r"[\d.]+,\d"
    return re.compile(r"\r%s: %s: (%s) de (%s) %s \((\d+)%%\) *" % (
        command, step, amount, amount, unit))


def register(count):
    """`count` clients, codes 1 to count, distinct valid CPFs."""
    return [Record(k, b"Cliente %d" % k, cpf_digits("%09d" % k).encode(), 1000.0 + k,
                   b"15/03/1980") for k in range(1, count + 1)]


def same_client(count):
    """The images of `count` clients alike but for their codes, 1 to count:
    a register for the exporter, made in a fraction of a second."""
    tail = encode(Record(1, b"Maria da Silva", b"111.444.777-35", 1500.5, b"15/03/1980"))[4:]
    return b"".join(struct.pack("<i", k) + tail for k in range(1, count + 1))


def rfc_csv(records):
    rows = [b"codigo,nome,CPF,renda,dn"]
    rows += [b"%d,%s,%s,%r,%s" % (r.codigo, r.nome, r.cpf, r.renda, r.dn) for r in records]
    return b"\r\n".join(rows) + b"\r\n"


class Run:
    """One run of a command: status, standard output, standard error."""

    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err


def run(argv, cwd, on_terminal, before_reading=None, feed=None, both_on_terminal=False,
        paused=False):
    """Runs `argv` with standard error a pseudo-terminal (`on_terminal`) or a
    pipe; with `both_on_terminal` standard output is that terminal too, and
    what it shows is returned as the error text. `before_reading` seconds
    pass before its standard output is read; `feed` = (FIFO path, bytes) is
    written to that FIFO after WAIT seconds; `paused`, the command is stopped
    once under way and let go on after WAIT seconds, as a busy machine would
    hold it."""
    if on_terminal:
        master, slave = pty.openpty()
        err_target = slave
    else:
        err_target = subprocess.PIPE
    p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                         stdout=slave if both_on_terminal else subprocess.PIPE,
                         stderr=err_target)
    if paused:
        time.sleep(0.2)  # under way, past the start its clock counts from
        os.kill(p.pid, signal.SIGSTOP)
        time.sleep(WAIT)
        os.kill(p.pid, signal.SIGCONT)
    err = bytearray()
    threads = []
    if on_terminal:
        os.close(slave)

        def drain():
            if both_on_terminal:
                time.sleep(before_reading or 0)
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: the slave side is closed
                    break
                if not chunk:
                    break
                err.extend(chunk)
        threads.append(threading.Thread(target=drain))
    else:
        def drain_pipe():
            err.extend(p.stderr.read())
            p.stderr.close()
        threads.append(threading.Thread(target=drain_pipe))
    for t in threads:
        t.start()
    if feed is not None:
        time.sleep(WAIT)
        with open(feed[0], "wb") as f:
            f.write(feed[1])
    if before_reading:
        time.sleep(before_reading)
    out = b""
    if not both_on_terminal:
        out = p.stdout.read()
        p.stdout.close()
    status = p.wait(timeout=120)
    for t in threads:
        t.join(timeout=60)
    if on_terminal:
        os.close(master)
        # The terminal turns each newline into CR LF.
        err = bytes(err).replace(b"\r\n", b"\n")
    return Run(status, out, bytes(err).decode())


class Progress(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="progresso_")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def assert_drawn(self, err, command, step, unit, total):
        """Each drawing of `step` is well formed, counts up to `total` and
        ends on it at 100%, then a newline; returns the text around it."""
        pattern = line_pattern(command, step, unit)
        drawings = list(pattern.finditer(err))
        self.assertTrue(drawings, repr(err))
        amounts = [float(m.group(1).replace(".", "").replace(",", ".")) for m in drawings]
        self.assertEqual(amounts, sorted(amounts))
        last = drawings[-1]
        self.assertEqual((last.group(2), last.group(3)), (total, "100"), repr(err))
        self.assertEqual(err[last.end()], "\n")
        for m in drawings:
            self.assertLessEqual(int(m.group(3)), 100)
        return pattern.sub("", err)

    def test_csv_export_to_a_reader_that_waits(self):
        self.write("clientes.txt", same_client(60000))
        plain = run([EXPORTA], self.dir, on_terminal=False, before_reading=WAIT)
        self.assertEqual((plain.status, plain.err), (0, ""))
        shown = run([EXPORTA], self.dir, on_terminal=True, before_reading=WAIT)
        self.assertEqual((shown.status, shown.out), (0, plain.out))
        rest = self.assert_drawn(shown.err, "exporta_clientes", "exportando", "clientes",
                                 "60.000")
        self.assertEqual(rest, "\n")
        # Rows shown on the terminal are their own progress: no line among
        # them, though the run took as long.
        screen = run([EXPORTA], self.dir, on_terminal=True, before_reading=WAIT,
                     both_on_terminal=True)
        self.assertEqual(screen.status, 0)
        self.assertEqual(screen.err.encode(), plain.out)

    @unittest.skipUnless(WRITES_XLSX, "the exporter was built without workbooks")
    def test_workbook_export_of_a_big_register(self):
        # The rows, then the library's compression, which tells nothing but
        # the bytes the workbook holds so far; held up at its start, the run
        # passes the second within its rows however fast the machine.
        self.write("clientes.txt", same_client(200000))
        plain = run([EXPORTA, "--xlsx", "-o", "sem.xlsx"], self.dir, on_terminal=False,
                    paused=True)
        self.assertEqual((plain.status, plain.out, plain.err), (0, b"", ""))
        shown = run([EXPORTA, "--xlsx", "-o", "com.xlsx"], self.dir, on_terminal=True,
                    paused=True)
        self.assertEqual((shown.status, shown.out), (0, b""))
        self.assertRegex(shown.err, r"^(\r[^\r\n]*)+\n(\r[^\r\n]*)*\n?$")
        compressing = re.findall(r"\rexporta_clientes: compactando a planilha: ([\d.]+,\d) MB "
                                 r"gravados *", shown.err)
        # The rows' line when the stop fell within them (their end may come
        # first on a fast machine), and the compression's.
        rows = line_pattern("exporta_clientes", "exportando", "clientes").findall(shown.err)
        if rows:
            self.assertEqual(rows[-1], ("200.000", "200.000", "100"))
        self.assertTrue(compressing, repr(shown.err))
        sheet = "xl/worksheets/sheet1.xml"
        # The same cells, but the time of the export its base's header records.
        self.assertEqual(*(re.sub(rb"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \|", b"",
                                  zipfile.ZipFile(self.path(name)).read(sheet))
                           for name in ("com.xlsx", "sem.xlsx")))

    def import_through_a_fifo(self, name, data, on_terminal, *options):
        """importa_clientes of a FIFO written after WAIT seconds, in a
        directory of its own; the run and the register it left."""
        where = tempfile.mkdtemp(dir=self.dir)
        fifo = os.path.join(where, name)
        os.mkfifo(fifo)
        r = run([IMPORTA, *options, name], where, on_terminal, feed=(fifo, data))
        with open(os.path.join(where, "clientes.txt"), "rb") as f:
            return r, f.read()

    def test_csv_import_reads_and_saves_with_the_line(self):
        sheet = rfc_csv(register(5000))
        plain, plain_register = self.import_through_a_fifo("lista.csv", sheet, False)
        self.assertEqual((plain.status, plain.err), (0, ""))
        shown, shown_register = self.import_through_a_fifo("lista.csv", sheet, True)
        self.assertEqual((shown.status, shown.out), (0, plain.out))
        self.assertEqual(shown_register, plain_register)
        rest = self.assert_drawn(shown.err, "importa_clientes", "lendo", "linhas", "5.001")
        rest = self.assert_drawn(rest, "importa_clientes", "gravando", "clientes", "5.000")
        self.assertEqual(rest, "\n\n")

    @unittest.skipUnless(WRITES_XLSX and READS_WORKBOOKS, "the build has no workbooks")
    def test_workbook_import_counts_bytes(self):
        self.write("clientes.txt", encode_all(register(20000)))
        made = subprocess.run([EXPORTA, "--xlsx", "-o", "lista.xlsx"], cwd=self.dir,
                              capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(self.path("lista.xlsx"), "rb") as f:
            book = f.read()
        size = "%s,%d" % (format(len(book) // 10**6, ",").replace(",", "."),
                          len(book) // 10**5 % 10)
        plain, plain_register = self.import_through_a_fifo("lista.xlsx", book, False)
        self.assertEqual((plain.status, plain.err), (0, ""))
        shown, shown_register = self.import_through_a_fifo("lista.xlsx", book, True)
        self.assertEqual((shown.status, shown.out), (0, plain.out))
        self.assertEqual(shown_register, plain_register)
        rest = self.assert_drawn(shown.err, "importa_clientes", "lendo", "MB", size)
        rest = self.assert_drawn(rest, "importa_clientes", "gravando", "clientes", "20.000")
        self.assertEqual(rest, "\n\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
