"""importa_clientes on small hostile workbooks (tests/tools/hostile_workbooks.py
builds them), each run under an address-space limit of 512 MiB: a file that
would make the reader hold gigabytes must be refused by its own cap, named in
its message, never by "memória insuficiente". How long each takes is the
benchmark's (bench/hostile_workbooks.py); here only what comes of it.

Environment: IMPORTA_CLIENTES.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_workbooks as hw  # noqa: E402

IMPORTA = os.environ["IMPORTA_CLIENTES"]
LIMIT_AS = 512 << 20
# Generous for a sanitized build: the goal is 2 s, and a reader that loops
# on a file should fail here rather than hang the suite.
TIMEOUT = 30


# A sanitized build reserves terabytes of address space for its shadow
# memory, so it runs without the limit: the caps' messages are still checked.
SANITIZED = os.environ.get("CAD_CLIENT_SANITIZADO") == "1"


def limit_memory():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (LIMIT_AS, LIMIT_AS))


class HostileWorkbooks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hostil_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_on(self, make, name):
        """Makes the file `name` with `make` and imports it into an empty
        directory under the memory limit; the file is gone afterwards."""
        path = os.path.join(self.dir, name)
        make(path)
        register = os.path.join(self.dir, "clientes.txt")
        if os.path.exists(register):
            os.unlink(register)
        try:
            return subprocess.run([IMPORTA, name], cwd=self.dir, capture_output=True,
                                  timeout=TIMEOUT, preexec_fn=limit_memory)
        finally:
            os.unlink(path)

    def refused(self, make, name, reason):
        r = self.run_on(make, name)
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 1, err)
        self.assertTrue(err.startswith(f"{name}: {reason}"), err)
        self.assertNotIn("memória insuficiente", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "clientes.txt")))

    def read(self, make, name):
        r = self.run_on(make, name)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(r.stdout.decode().splitlines()[-1],
                         "1 cliente(s) incluído(s) em clientes.txt")

    def bounded(self, make, name):
        """Refused, in a report of a few lines (20 of each kind of problem,
        then a count), whatever its words."""
        r = self.run_on(make, name)
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 1, err[:2000])
        self.assertNotIn("memória insuficiente", err)
        self.assertLess(len(err.splitlines()), 100, err[:2000])

    def test_files_bounded_by_the_archive_and_the_parser(self):
        cases = [
            ("huge_string.xlsx", hw.one_huge_shared_string,
             "xl/sharedStrings.xml: texto compartilhado passa de 1 MiB"),
            ("empty_strings.xlsx", hw.many_empty_shared_strings,
             "xl/sharedStrings.xml: a pasta de trabalho guardaria mais de 8000000 textos (o "
             "limite do arquivo)"),
            ("nested.xlsx", hw.deep_nesting,
             "xl/worksheets/sheet1.xml: elementos aninhados em mais de 512 níveis"),
            ("one_part.xlsx", hw.sheets_on_one_part,
             "xl/worksheets/sheet1.xml: parte já lida (outra planilha ou relação aponta para "
             "ela)"),
            ("strings_held.xlsx", hw.shared_strings_past_the_budget,
             "xl/sharedStrings.xml: a pasta de trabalho guardaria mais de "),
            ("past_file.xlsx", hw.parts_past_the_file,
             "xl/worksheets/sheet8.xml: as partes descompactadas passariam de 4 GiB ou de 200 "
             "vezes o tamanho do arquivo"),
            ("declared.xlsx", hw.bomb_declared_large,
             "xl/worksheets/sheet1.xml: descompactada passaria de 200 vezes o tamanho "
             "compactado"),
            ("checksum.xlsx", hw.wrong_checksum_longer_size,
             "xl/worksheets/sheet1.xml: arquivo ZIP danificado (soma de verificação)"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                self.refused(make, name, reason)
        with self.subTest("60,000 entries"):
            self.read(hw.many_entries, "entries.xlsx")

    def test_two_entries_of_one_name_refuse_the_file(self):
        # Programs disagree on which one is the part: the first is read
        # here, the last by spreadsheet programs.
        for case, entry in ((False, "xl/worksheets/sheet1.xml"),
                            (True, "xl/worksheets/Sheet1.xml")):
            with self.subTest(case=case):
                self.refused(lambda p, c=case: hw.duplicate_entry(p, case=c), "twice.xlsx",
                             f"o ZIP tem duas entradas de nome {entry} (sem distinguir "
                             "maiúsculas): não se sabe qual delas é a parte")

    def test_a_repeated_row_reports_each_kind_in_twenty_lines(self):
        # Each of the 1,048,575 rows is refused for four reasons: of each,
        # the first 20 lines, then one counting the rest.
        r = self.run_on(hw.ods_repeated_row, "rows.ods")
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 4 * 21 + 1, lines[:30])
        count = ("rows.ods: mais 1048555 problema(s) como o anterior, não mostrados (de cada "
                 "tipo, só os 20 primeiros)")
        self.assertEqual([l for l in lines if l.startswith("rows.ods: mais ")], [count] * 4)
        self.assertEqual(lines[-1], "importa_clientes: 4194300 problema(s); nada foi gravado")
        for column, reason in (("A", 'código "x" inválido'), ("C", 'CPF inválido: ""'),
                               ("D", 'renda inválida: ""'),
                               ("E", 'data de nascimento inválida: ""')):
            shown = [l for l in lines if l.startswith("rows.ods: Clientes!" + column)]
            self.assertEqual([l.split(":")[1].strip() for l in shown],
                             ["Clientes!%s%d" % (column, n) for n in range(2, 22)])
            self.assertTrue(all(reason in l for l in shown), shown)
            self.assertEqual(lines[lines.index(shown[-1]) + 1], count)

    # The sheet readers (the .ods repeats and row buffer, the styles) and the
    # report (20 lines of each kind, then a count).
    @unittest.skipIf(SANITIZED, "gigabytes under AddressSanitizer without the memory limit")
    def test_files_bounded_by_the_sheet_readers(self):
        for name, make in (("spaces.ods", hw.ods_spaces_in_one_row),
                           ("rows.ods", hw.ods_repeated_row),
                           ("wide.ods", hw.ods_repeated_wide_cell)):
            with self.subTest(name):
                self.bounded(make, name)
        with self.subTest("styles.xlsx"):
            self.read(hw.formats_times_styles, "styles.xlsx")


if __name__ == "__main__":
    unittest.main(verbosity=2)
