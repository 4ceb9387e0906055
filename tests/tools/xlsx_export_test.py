"""The workbook export, `exporta_clientes --xlsx -o`, read back cell by cell
with openpyxl: each cell's type, value and number format, the header, the
warnings, the misuses, and the file it leaves (or does not).

openpyxl is Debian's python3-openpyxl. Missing, the tests skip, or fail when
CAD_CLIENT_EXIGE_PLANILHAS=1 (what the full test run sets).

Environment: EXPORTA_CLIENTES (the exporter binary); IO_FAULT_SHIM (the fault
tests' library that makes one call fail).
"""

import datetime
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
from oracle import Record, write_register  # noqa: E402

try:
    import openpyxl
except ImportError:
    openpyxl = None
    if os.environ.get("CAD_CLIENT_EXIGE_PLANILHAS") == "1":
        sys.exit("openpyxl is missing (Debian package python3-openpyxl)")

EXPORTER = os.environ["EXPORTA_CLIENTES"]
IO_FAULT_SHIM = os.environ.get("IO_FAULT_SHIM")
HEADER = ["Código", "Nome", "CPF", "Renda", "Data de nascimento"]
BASE_HEADER = re.compile(r"Base da exportação \(não altere esta coluna\) \| cadastro ([0-9a-f]{16}) "
                         r"\| (\d\d/\d\d/\d{4} \d\d:\d\d:\d\d) \| (todos os clientes|códigos escolhidos)$")
LEFTOVER_MARK = ".cad_client-novo."
FFFD = "\ufffd"


M64 = (1 << 64) - 1
P1, P2, P3, P4, P5 = (0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                      0x85EBCA77C2B2AE63, 0x27D4EB2F165667C5)


def _rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & M64


def _round(acc, lane):
    return (_rotl((acc + lane * P2) & M64, 31) * P1) & M64


def _merge(acc, lane):
    return ((acc ^ _round(0, lane)) * P1 + P4) & M64


def xxh64(data):
    """XXH64 with seed 0, from its published description: the content hash
    the register's load computes, to check the one the workbook records."""
    n, i = len(data), 0
    if n >= 32:
        v = [(P1 + P2) & M64, P2, 0, (-P1) & M64]
        while i + 32 <= n:
            for k in range(4):
                v[k] = _round(v[k], int.from_bytes(data[i + 8 * k:i + 8 * k + 8], "little"))
            i += 32
        h = (_rotl(v[0], 1) + _rotl(v[1], 7) + _rotl(v[2], 12) + _rotl(v[3], 18)) & M64
        for lane in v:
            h = _merge(h, lane)
    else:
        h = P5
    h = (h + n) & M64
    while i + 8 <= n:
        h = (_rotl(h ^ _round(0, int.from_bytes(data[i:i + 8], "little")), 27) * P1 + P4) & M64
        i += 8
    if i + 4 <= n:
        h = (_rotl(h ^ (int.from_bytes(data[i:i + 4], "little") * P1 & M64), 23) * P2 + P3) & M64
        i += 4
    while i < n:
        h = (_rotl(h ^ (data[i] * P5 & M64), 11) * P1) & M64
        i += 1
    h = ((h ^ (h >> 33)) * P2) & M64
    h = ((h ^ (h >> 29)) * P3) & M64
    return h ^ (h >> 32)


def rec(codigo=1, nome=b"Ana", cpf=b"11144477735", renda=1500.5, dn=b"15/03/1980"):
    return Record(codigo, nome, cpf, renda, dn)


def counts(stderr):
    """The counts the export warns of, by what they count."""
    text = stderr.decode()
    found = {"rendas_em_texto": r"(\d+) renda\(s\) escrita\(s\) como texto",
             "trocados": r"(\d+) cliente\(s\) com texto que não é UTF-8 válido; os bytes"}
    return {key: int(m.group(1)) if (m := re.search(pattern, text)) else 0
            for key, pattern in found.items()}


@unittest.skipIf(openpyxl is None, "openpyxl is missing (Debian package python3-openpyxl)")
class Export(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="xlsx_export_")
        self.addCleanup(shutil.rmtree, self.dir)
        self.register = os.path.join(self.dir, "clientes.txt")
        self.target = os.path.join(self.dir, "clientes.xlsx")

    def export(self, records, *options, target=None, preexec_fn=None):
        write_register(self.register, records)
        return subprocess.run([EXPORTER, "--xlsx", *options, "-o", target or self.target,
                               self.register],
                              capture_output=True, timeout=60, preexec_fn=preexec_fn)

    def sheet(self, records, *options):
        r = self.export(records, *options)
        self.assertEqual(r.returncode, 0, r.stderr)
        book = openpyxl.load_workbook(self.target)
        self.assertEqual(book.sheetnames, ["Clientes"])
        return book["Clientes"], counts(r.stderr)

    def only_row(self, record, *options):
        ws, _ = self.sheet([record], *options)
        return list(ws.iter_rows(min_row=2))[0]

    def assert_untouched(self, content=b"anterior"):
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertEqual([n for n in os.listdir(self.dir) if LEFTOVER_MARK in n], [])

    def test_header_is_bold_frozen_and_filtered(self):
        ws, c = self.sheet([rec(1), rec(2), rec(3)])
        header = list(ws.iter_rows(max_row=1))[0]
        self.assertEqual([cell.value for cell in header[:5]], HEADER)
        self.assertRegex(header[5].value, BASE_HEADER)
        self.assertTrue(all(cell.font.b for cell in header))
        self.assertEqual(ws.freeze_panes, "A2")
        # The sort range takes the base column along.
        self.assertEqual(ws.auto_filter.ref, "A1:F4")
        for column, at_least in zip("ABCDE", (8, 30, 14, 12, 18)):
            self.assertGreaterEqual(ws.column_dimensions[column].width, at_least)
        self.assertEqual(c, {"rendas_em_texto": 0, "trocados": 0})
        # Each row once: the last one, still held when the rows end, is
        # flushed ahead of the close.
        xml = zipfile.ZipFile(self.target).read("xl/worksheets/sheet1.xml").decode()
        self.assertEqual(re.findall(r'<row r="(\d+)"', xml), ["1", "2", "3", "4"])

    def test_columns_fit_the_widest_values_they_hold(self):
        # Widths are in digits. A text needs its characters and one digit of
        # margins; a bold header about a tenth more, and three digits for
        # the filter button drawn at its right.
        widest = [rec(codigo=-2147483648, nome="Maria da Conceicao Souza Lima".encode(),
                      renda=9999999999999.99),
                  rec(codigo=2147483647, renda=99999999999.99)]
        ws, _ = self.sheet(widest)
        header = dict(zip("ABCDE", HEADER))
        values = {"A": "-2147483648", "B": "A" * 29, "C": "000.000.000-00",
                  "D": "9.999.999.999.999,99", "E": "15/03/1980"}
        self.assertEqual([row[3].value for row in ws.iter_rows(min_row=2)],
                         [9999999999999.99, 99999999999.99])
        for column in "ABCDE":
            with self.subTest(column=column):
                needed = max(len(values[column]) + 1, 1.1 * len(header[column]) + 3 + 1)
                self.assertGreaterEqual(ws.column_dimensions[column].width, needed)

    def test_codes_and_texts(self):
        # (record, code, name, CPF) as the cells must hold them: texts as
        # typed, never formulas, a CPF of 11 digits with its marks.
        cases = [
            (rec(codigo=7, nome=b"=1+1"), 7, "=1+1", "111.444.777-35"),
            (rec(codigo=-3, nome=b"007", cpf=b"007"), -3, "007", "007"),
            (rec(nome=b"'Tica", cpf=b"111.444.777-35"), 1, "'Tica", "111.444.777-35"),
            (rec(nome="Conceição".encode(), cpf=b"00000000191"), 1, "Conceição",
             "000.000.001-91"),
            (rec(nome=b"+55 @x -1", cpf=b"abc"), 1, "+55 @x -1", "abc"),
            # A control character as the library escapes it, which openpyxl
            # leaves as it stands.
            (rec(codigo=2147483647, nome=b"a\x01b"), 2147483647, "a_x0001_b",
             "111.444.777-35"),
        ]
        for record, code, name, cpf in cases:
            with self.subTest(nome=record.nome):
                row = self.only_row(record)
                self.assertEqual((row[0].value, row[0].data_type), (code, "n"))
                self.assertEqual((row[1].value, row[1].data_type), (name, "s"))
                self.assertEqual((row[2].value, row[2].data_type), (cpf, "s"))

    def test_masked_cpf(self):
        row = self.only_row(rec(cpf=b"11144477735"), "--mascara-cpf")
        self.assertEqual(row[2].value, "***.444.777-**")
        # No base: it would give the CPF back, and a masked sheet cannot
        # update the register anyway.
        self.assertEqual(len(row), 5)
        ws, _ = self.sheet([rec()], "--mascara-cpf")
        self.assertEqual(ws.auto_filter.ref, "A1:E2")

    def test_each_row_carries_its_base_in_a_hidden_column(self):
        # The fields as stored, '%', '|', '_', controls and the bytes of a text
        # that is not UTF-8 as %HH, the income exact, then the row's sum.
        cases = [
            (rec(), "B1|1|Ana|11144477735|1500.5|15/03/1980"),
            (rec(codigo=0, nome="Zé|100%".encode(), cpf=b"111.444.777-35", renda=0.125),
             "B1|0|Zé%7C100%25|111.444.777-35|0.125|15/03/1980"),
            (rec(codigo=-7, nome=b"a\x01\xe9b", renda=float("nan"), dn=b"31/02/2000"),
             "B1|-7|a%01%E9b|11144477735|nan|31/02/2000"),
            (rec(nome=b"_x0041_", renda=0.30000000000000004, dn=b""),
             "B1|1|%5Fx0041%5F|11144477735|0.30000000000000004|"),
        ]
        for record, payload in cases:
            with self.subTest(payload=payload):
                ws, _ = self.sheet([record])
                self.assertTrue(ws.column_dimensions["F"].hidden)
                base = ws["F2"].value
                self.assertEqual(ws["F2"].data_type, "s")
                self.assertEqual(base.rsplit("|", 1)[0], payload)
                self.assertEqual(int(base.rsplit("|", 1)[1], 16), xxh64(payload.encode()))

    def test_the_base_header_records_the_register_the_time_and_the_scope(self):
        records = [rec(codigo=k) for k in range(1, 6)]
        for options, scope in (((), "todos os clientes"),
                               (("--codigo", "2"), "códigos escolhidos")):
            with self.subTest(scope=scope):
                before = datetime.datetime.now().replace(microsecond=0)
                ws, _ = self.sheet(records, *options)
                after = datetime.datetime.now()
                register_hash, when, written_scope = BASE_HEADER.match(ws["F1"].value).groups()
                with open(self.register, "rb") as f:
                    self.assertEqual(int(register_hash, 16), xxh64(f.read()))
                self.assertTrue(before <= datetime.datetime.strptime(
                    when, "%d/%m/%Y %H:%M:%S") <= after)
                self.assertEqual(written_scope, scope)

    def test_incomes(self):
        # A number when a spreadsheet keeps it exactly (a shortest form of
        # at most 15 significant digits, finite, above zero); otherwise its
        # shortest form as text.
        numbers = [1500.5, 0.01, 9999999999999.99, 123456789012345.0, 1e-6, 2.5e-10, 1e300,
                   1e15]
        texts = [
            (float("nan"), "nan"),
            (float("inf"), "inf"),
            (float("-inf"), "-inf"),
            (0.0, "0"),
            (-0.0, "-0"),
            (-1500.5, "-1500.5"),
            (0.1 + 0.2, "0.30000000000000004"),
            (1234567890123.4567, "1234567890123.4568"),
        ]
        records = [rec(codigo=k, renda=x) for k, x in enumerate(numbers)]
        records += [rec(codigo=100 + k, renda=x) for k, (x, _) in enumerate(texts)]
        ws, c = self.sheet(records)
        cells = [row[3] for row in ws.iter_rows(min_row=2)]
        for cell, x in zip(cells, numbers):
            with self.subTest(renda=x):
                self.assertEqual(cell.data_type, "n")
                self.assertEqual(cell.value, x)
                # Every decimal past the second shown, none hidden by rounding.
                self.assertEqual(cell.number_format, "#,##0.00#############")
        for cell, (x, text) in zip(cells[len(numbers):], texts):
            with self.subTest(renda=x):
                self.assertEqual((cell.value, cell.data_type), (text, "s"))
        self.assertEqual(c["rendas_em_texto"], len(texts))

    def test_dates(self):
        dates = [
            (b"15/03/1980", datetime.datetime(1980, 3, 15)),
            (b"01/03/1900", datetime.datetime(1900, 3, 1)),
            (b"29/02/2000", datetime.datetime(2000, 2, 29)),
            (b"31/12/9999", datetime.datetime(9999, 12, 31)),
        ]
        texts = [b"28/02/1900", b"29/02/1900", b"31/12/1899", b"01/01/0001", b"29/02/2001",
                 b"31/04/2000", b"15-03-1980", b"15.03.1980", b"15/03/80", b"", b"1/3/1980"]
        records = [rec(codigo=k, dn=d) for k, (d, _) in enumerate(dates)]
        records += [rec(codigo=100 + k, dn=d) for k, d in enumerate(texts)]
        ws, c = self.sheet(records)
        cells = [row[4] for row in ws.iter_rows(min_row=2)]
        for cell, (text, when) in zip(cells, dates):
            with self.subTest(dn=text):
                self.assertEqual((cell.value, cell.data_type), (when, "d"))
                self.assertEqual(cell.number_format, "dd/mm/yyyy")
        for cell, text in zip(cells[len(dates):], texts):
            with self.subTest(dn=text):
                self.assertEqual(cell.value, text.decode() if text else None)
                self.assertIn(cell.data_type, ("s", "n") if not text else ("s",))
        self.assertEqual(c, {"rendas_em_texto": 0, "trocados": 0})

    def test_texts_not_utf8_become_replacement_characters(self):
        records = [
            rec(codigo=1, nome=b"Jo\xe3o", cpf=b"1114447773\xff"),
            rec(codigo=2, nome="Ana \ufffe".encode(), dn=b"15/03/19\xc3"),
            rec(codigo=3, nome="Maria Conceição".encode()),
            rec(codigo=4, nome=b"\xef\xbf\xbf", cpf=b"\xc0\xaf"),
        ]
        ws, c = self.sheet(records)
        rows = [[cell.value for cell in row] for row in ws.iter_rows(min_row=2)]
        self.assertEqual([r[1:3] for r in rows], [
            ["Jo" + FFFD + "o", "1114447773" + FFFD],
            ["Ana " + FFFD, "111.444.777-35"],
            ["Maria Conceição", "111.444.777-35"],
            [FFFD, FFFD + FFFD],
        ])
        self.assertEqual(rows[1][4], "15/03/19" + FFFD)
        self.assertEqual(c["trocados"], 3)  # the noncharacters of 2 and 4 apart

    def test_noncharacters_are_named_for_what_they_are(self):
        records = [rec(codigo=1, nome="Ana \ufffe".encode()),
                   rec(codigo=2, nome="Bia \uffff".encode()),
                   rec(codigo=3, nome=b"Jo\xe3o")]
        r = self.export(records)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "exporta_clientes: aviso: 1 cliente(s) com texto que não é UTF-8 válido; os bytes "
            "inválidos foram escritos como U+FFFD",
            "exporta_clientes: aviso: 2 cliente(s) com U+FFFE ou U+FFFF no texto, que não são "
            "caracteres (não-caracteres do Unicode) e que uma planilha não guarda; foram "
            "escritos como U+FFFD"])

    def test_new_file_is_private_and_replaces_the_target(self):
        with open(self.target, "wb") as f:
            f.write(b"anterior")
        os.chmod(self.target, 0o644)
        old = os.umask(0o022)
        try:
            self.sheet([rec()])
        finally:
            os.umask(old)
        self.assertEqual(stat.S_IMODE(os.stat(self.target).st_mode), 0o600)
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "clientes.xlsx"])

    def test_refusals_leave_the_target_untouched(self):
        link = os.path.join(self.dir, "ligacao.xlsx")
        os.symlink("clientes.txt", link)
        same = os.path.join(self.dir, "mesmo.xlsx")
        records = [rec(codigo=k) for k in range(3)]
        write_register(self.register, records)
        os.link(self.register, same)
        with open(self.register, "rb") as f:
            register = f.read()
        # Refused as the CSV export refuses them: a misuse.
        for target, reason in ((link, "a saída não pode se chamar clientes.txt"),
                               (same, "é o próprio cadastro")):
            with self.subTest(target):
                r = self.export(records, target=target)
                self.assertEqual(r.returncode, 2)
                self.assertIn(reason, r.stderr.decode())
                with open(self.register, "rb") as f:
                    self.assertEqual(f.read(), register)

        with open(self.target, "wb") as f:
            f.write(b"anterior")
        r = self.export(records, "--codigo", "1", "--codigo", "9")
        self.assertEqual(r.returncode, 1)
        self.assertIn("código 9 não encontrado", r.stderr.decode())
        self.assert_untouched()

        r = self.export(records, target=os.path.join(self.dir, "nao_ha", "x.xlsx"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("não foi possível abrir o diretório da saída", r.stderr.decode())

    def test_more_clients_than_a_sheet_holds_are_refused_before_writing(self):
        # A register of 1,048,576 images (all zeros: a sparse file) is one
        # client past the sheet's rows; refused from its size alone.
        with open(self.target, "wb") as f:
            f.write(b"anterior")
        with open(self.register, "wb") as f:
            f.truncate(1048576 * 72)
        r = subprocess.run([EXPORTER, "--xlsx", "-o", self.target, self.register],
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "exporta_clientes: %s: uma planilha comporta no "
                         "máximo 1048575 clientes (uma linha cada, mais o cabeçalho); exporte "
                         "em CSV, sem --xlsx\n" % self.target)
        self.assert_untouched()

    def test_codes_asked_for_and_misuses(self):
        ws, _ = self.sheet([rec(codigo=k) for k in range(1, 6)], "--codigo", "4", "--codigo", "2")
        self.assertEqual([row[0].value for row in ws.iter_rows(min_row=2)], [2, 4])
        os.remove(self.target)
        for argv, reason in (
                (["--xlsx"], "--xlsx exige -o SAIDA.xlsx"),
                (["--xlsx", "--planilha", "-o", self.target], "--xlsx e --planilha não combinam"),
                (["--planilha", "--xlsx", "-o", self.target], "--xlsx e --planilha não combinam")):
            with self.subTest(argv=argv):
                r = subprocess.run([EXPORTER, *argv, self.register], capture_output=True,
                                   timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.decode().startswith(
                    "exporta_clientes: %s\nUso: exporta_clientes" % reason), r.stderr)
                self.assertFalse(os.path.exists(self.target))

    def test_failed_writes_leave_the_target_untouched(self):
        # The library writes its rows to a scratch file without checking the
        # writes: a size limit the workbook fits under but the scratch file
        # does not must still fail the export. Then one nothing fits under.
        records = [rec(codigo=k, nome=b"Maria da Silva %d" % k) for k in range(5000)]
        self.sheet(records)
        size = os.path.getsize(self.target)
        sheet = zipfile.ZipFile(self.target).getinfo("xl/worksheets/sheet1.xml").file_size
        self.assertLess(2 * size, sheet)
        for limit in (2 * size, 4096):
            with self.subTest(limit=limit):
                with open(self.target, "wb") as f:
                    f.write(b"anterior")

                def small_files(limit=limit):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                r = self.export(records, preexec_fn=small_files)
                self.assertEqual(r.returncode, 1)
                self.assertIn("erro ao gravar a planilha", r.stderr.decode())
                self.assert_untouched()

    @unittest.skipUnless(IO_FAULT_SHIM, "needs IO_FAULT_SHIM")
    def test_failures_mid_export_leave_the_former_file_or_the_whole_new_one(self):
        # The register's reads cut to 7200 bytes, so the third fails in the
        # middle of it; then the new file's fsync, the rename, the fsync of
        # the directory after the rename (the whole workbook is then there).
        # The library's own writes go through stdio, which the shim cannot
        # reach: a size limit fails them above.
        records = [rec(codigo=k, nome=b"Maria da Silva %d" % k) for k in range(1, 5001)]
        write_register(self.register, records)
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                      "verify_asan_link_order=0"]))
        cases = [("read", 3, "EIO", "%s: erro de leitura: erro de entrada e saída"
                  % self.register, False),
                 ("fsync", 1, "EIO", "%s: erro de gravação: erro de entrada e saída"
                  % self.target, False),
                 ("rename", 1, "EPERM", "%s: erro de gravação: operação não permitida"
                  % self.target, False),
                 ("fsync", 2, "EIO", "%s: erro de gravação: erro de entrada e saída"
                  % self.target, True)]
        for operation, at, error, message, replaced in cases:
            with self.subTest(call="%s@%d" % (operation, at)):
                with open(self.target, "wb") as f:
                    f.write(b"anterior")
                env = dict(os.environ, LD_PRELOAD=IO_FAULT_SHIM, ASAN_OPTIONS=asan,
                           FALHA_OPERACOES=operation, FALHA_NA=str(at), FALHA_ACAO=error,
                           FALHA_LEITURA="7200")
                r = subprocess.run([EXPORTER, "--xlsx", "-o", self.target, self.register],
                                   capture_output=True, timeout=60, env=env)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), "exporta_clientes: %s\n" % message)
                if replaced:
                    rows = openpyxl.load_workbook(self.target)["Clientes"].max_row
                    self.assertEqual(rows, len(records) + 1)
                    self.assertEqual(sorted(os.listdir(self.dir)),
                                     ["clientes.txt", "clientes.xlsx"])
                else:
                    self.assert_untouched()


if __name__ == "__main__":
    unittest.main()
