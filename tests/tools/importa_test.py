"""importa_clientes: the round trip with exporta_clientes in both dialects,
where the new clients go, every problem reported at its line with nothing
written, the lock, the load and the safe save it shares with cad_client.

Registers are built and read with the test oracle.

Workbooks are built with openpyxl (Debian's python3-openpyxl) and converted
by LibreOffice (libreoffice-calc-nogui) at test time; missing, those tests
skip, or fail when CAD_CLIENT_EXIGE_PLANILHAS=1 (what the full test run sets).

Environment: IMPORTA_CLIENTES, EXPORTA_CLIENTES, CAD_CLIENT, VERIFICA_CLIENTES
(binaries); IO_FAULT_SHIM (the fault tests' library that makes one call fail);
IMPORTA_LE_PLANILHAS (1 when the importer reads workbooks), MAKE_WORKBOOKS (the
workbook reader's fixture script), EXPORTA_GRAVA_XLSX (1 when the exporter
writes workbooks).
"""

import dataclasses
import datetime
import os
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
from oracle import (Record, cpf_digits, decode_file, encode_all, insertion_order,  # noqa: E402
                    update_order)

try:
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
except ImportError:
    openpyxl = None

IMPORTA = os.environ["IMPORTA_CLIENTES"]
READS_WORKBOOKS = os.environ.get("IMPORTA_LE_PLANILHAS") == "1"
MAKE_WORKBOOKS = os.environ.get("MAKE_WORKBOOKS")
EXPORTA_GRAVA_XLSX = os.environ.get("EXPORTA_GRAVA_XLSX") == "1"
SOFFICE = shutil.which("soffice")
if os.environ.get("CAD_CLIENT_EXIGE_PLANILHAS") == "1":
    if openpyxl is None:
        sys.exit("openpyxl is missing (Debian package python3-openpyxl)")
    if SOFFICE is None:
        sys.exit("LibreOffice is missing (Debian package libreoffice-calc-nogui)")
NO_OPENPYXL = "openpyxl is missing (Debian package python3-openpyxl)"
NO_SOFFICE = "LibreOffice is missing (Debian package libreoffice-calc-nogui)"
EXPORTA = os.environ["EXPORTA_CLIENTES"]
CAD_CLIENT = os.environ["CAD_CLIENT"]
VERIFICA = os.environ["VERIFICA_CLIENTES"]
IO_FAULT_SHIM = os.environ.get("IO_FAULT_SHIM")


def with_fault_shim(**settings):
    """The environment of a run with the fault shim preloaded. A sanitized
    build's runtime would refuse to start behind it, so it is told not to
    check the library order (harmless elsewhere)."""
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return dict(os.environ, LD_PRELOAD=IO_FAULT_SHIM, ASAN_OPTIONS=asan, **settings)
# Runs a command as nobody, from root.
AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
NOBODY = 65534
BOM = b"\xef\xbb\xbf"
RFC_HEADER = b"codigo,nome,CPF,renda,dn\r\n"
SHEET_HEADER = BOM + "Código;Nome;CPF;Renda;Data de nascimento\r\n".encode()


def masked(digits):
    return "%s.%s.%s-%s" % (digits[:3], digits[3:6], digits[6:9], digits[9:])


def only_digits(cpf):
    return bytes(c for c in cpf if 0x30 <= c <= 0x39)


def bits(x):
    return struct.pack("<d", x)


# Names a clean register may hold: accents, names at the 29-byte limit (in
# one-byte and two-byte letters), the separators and quote, formula starts.
EDGE_NAMES = ["Ana Souza", "ANA SOUZA", "ana souza", "José Ângelo Conceição", "Érica",
              "Ígor", "Úrsula", "A" * 29, "é" * 14 + "a", "Souza, Maria", "Souza; Maria",
              'Pedro "Pedrão" Melo', "=HIPERLINK(1)", "+55 11", "-menos", "@arroba",
              "'apostrofo", "''dois", "", " espaço ", "_Ze", "[x]", "ß æ ø", "€uro",
              "_x0041_ e _x005f_x0042_"]
EDGE_INCOMES = [99999.99, 12345.678, 1234567.0, 0.1, 1e-300, 1.7976931348623157e308,
                5e-324, 1000000.0, 0.01, 1500.5]


def clean_register(count, seed=7):
    """Records that pass every check by construction, in list order, as a
    register saved by cad_client stands."""
    rng = random.Random(seed)
    codes = rng.sample(range(1, 2**31), count)
    records = []
    for k in range(count):
        name = EDGE_NAMES[k] if k < len(EDGE_NAMES) else "Cliente %d %s" % (k, rng.choice("áçõü"))
        digits = cpf_digits("%09d" % rng.randrange(1, 10**9))
        if len(set(digits)) == 1:
            digits = cpf_digits("123456789")
        cpf = digits if k % 2 else masked(digits)
        renda = EDGE_INCOMES[k] if k < len(EDGE_INCOMES) else rng.uniform(0.01, 1e6)
        dn = "%02d/%02d/%04d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1, 2026))
        if k == 1:
            dn = "29/02/2000"
        records.append(Record(codes[k], name.encode(), cpf.encode(), renda, dn.encode()))
    return insertion_order(records)


class Directory(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="importa_")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name="clientes.txt"):
        with open(self.path(name), "rb") as f:
            return f.read()

    def importa(self, *args, cwd=None, timeout=20, command=(IMPORTA,), capture_output=True,
                **kwargs):
        return subprocess.run([*command, *args], cwd=cwd or self.dir,
                              capture_output=capture_output, timeout=timeout, **kwargs)

    def exporta(self, *args, cwd=None):
        r = subprocess.run([EXPORTA, *args], cwd=cwd or self.dir, capture_output=True,
                           timeout=20)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def register(self):
        return decode_file(self.read())

    def assert_same_clients(self, back, records):
        """The same clients in the same order; CPFs by their digits, as a
        spreadsheet may add or drop the marks."""
        self.assertEqual(len(back), len(records))
        for got, want in zip(back, records):
            self.assertEqual((got.codigo, got.nome, got.dn), (want.codigo, want.nome, want.dn))
            self.assertEqual(only_digits(got.cpf), only_digits(want.cpf))
            self.assertEqual(bits(got.renda), bits(want.renda))


class RoundTrip(Directory):
    def check_round_trip(self, records):
        self.write("clientes.txt", encode_all(records))
        # The promise holds for registers the checker finds clean.
        check = subprocess.run([VERIFICA], cwd=self.dir, capture_output=True, timeout=20)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("nenhum problema, nenhum aviso".encode(), check.stdout)
        for dialect in ([], ["--planilha"]):
            with self.subTest(dialect=dialect):
                self.exporta(*dialect, "-o", "saida.csv")
                target = self.path("vazio" + "".join(dialect))
                os.mkdir(target)
                r = self.importa("../saida.csv", cwd=target)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.assertIn(b"%d cliente(s)" % len(records), r.stdout)
                with open(os.path.join(target, "clientes.txt"), "rb") as f:
                    data = f.read()
                if not dialect:
                    self.assertEqual(data, encode_all(records))  # byte for byte
                back = decode_file(data)
                self.assert_same_clients(back, records)

    def test_incomes_that_would_read_as_thousands(self):
        # Written with one more zero, which reads back the same: "1.125"
        # would be refused as ambiguous.
        incomes = [1.125, 12.345, 999.999, 100.001, 0.125, 1000.125]
        records = insertion_order([
            Record(k + 1, b"Ana", cpf_digits("%09d" % (k + 1)).encode(), renda, b"15/03/1980")
            for k, renda in enumerate(incomes)])
        self.check_round_trip(records)
        written = [l.split(b",")[3] for l in self.exporta().splitlines()[1:]]
        self.assertEqual(sorted(written), sorted([b"1.1250", b"12.3450", b"999.9990", b"100.0010",
                                                  b"0.125", b"1000.125"]))

    def test_edge_cases_in_both_dialects(self):
        self.check_round_trip(clean_register(len(EDGE_NAMES)))

    def test_a_larger_register(self):
        self.check_round_trip(clean_register(2000, seed=11))

    def test_the_promise_holds_for_what_the_checker_passes(self):
        # Texts at the edge of what the importer takes: each register either
        # passes the checker clean and comes back whole, or draws a warning.
        base = clean_register(3, seed=5)
        cases = [
            ("tab in a name", "nome", b"Ana\tSouza", False),
            ("LF in a name", "nome", b"Ana\nSouza", False),
            ("DEL in a name", "nome", b"Ana\x7f", False),
            ("C1 control in a name", "nome", "Ana\u0085".encode(), False),
            ("tabs in a CPF", "cpf", b"111\t444\t777\t35", False),
            ("tabs in a date", "dn", b"15\t03\t1980", False),
            ("digits as the separators of a date", "dn", b"1500301980", True),
            ("no-break space in a name", "nome", "Ana\u00a0Souza".encode(), True),
            ("spaces in a CPF", "cpf", b"111 444 777 35", True),
            ("~ and ÿ, next to DEL and the C1 range", "nome", "Ana\u00ff~".encode(), True),
        ]
        for label, field, value, clean in cases:
            with self.subTest(label):
                records = [dataclasses.replace(r) for r in base]
                setattr(records[1], field, value)
                records = insertion_order(records)
                self.write("clientes.txt", encode_all(records))
                check = subprocess.run([VERIFICA], cwd=self.dir, capture_output=True,
                                       timeout=20)
                self.assertEqual(check.returncode, 0, check.stdout)
                warned = b"aviso:" in check.stdout
                self.assertEqual(not warned, clean, check.stdout)
                if clean:
                    self.check_round_trip(records)
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)


class Placement(Directory):
    def test_new_clients_go_where_repeated_insertion_puts_them(self):
        loaded = insertion_order([
            Record(1, b"ana", cpf_digits("111444777").encode(), 1.0, b"01/01/2000"),
            Record(2, b"Bruno", masked(cpf_digits("529982247")).encode(), 2.0, b"02/02/2000"),
            Record(3, b"ANA", cpf_digits("390533447").encode(), 3.0, b"03/03/2000"),
        ])
        self.write("clientes.txt", encode_all(loaded))
        names = ["Ana", "zeca", "aNa", "Bruno", "", "_x", "Érica", "bruno"]
        rows = []
        new = []
        for k, name in enumerate(names):
            digits = cpf_digits("%09d" % (123456780 + k))
            rows.append("%d,%s,%s,%d.5,01/01/1990" % (10 + k, name, digits, k + 1))
            new.append(Record(10 + k, name.encode(), digits.encode(), k + 1.5, b"01/01/1990"))
        self.write("novos.csv", RFC_HEADER + "\r\n".join(rows).encode() + b"\r\n")
        r = self.importa("novos.csv")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "8 cliente(s) incluído(s) em clientes.txt\n".encode())
        # insertion_order is stable: the loaded list, then the file's rows.
        self.assertEqual(self.register(), insertion_order(loaded + new))

    def test_cad_client_sees_the_imported_clients(self):
        self.write("novos.csv", RFC_HEADER + b"5,Zeca,%s,10.5,10/10/1970\r\n"
                   % cpf_digits("111444777").encode())
        self.assertEqual(self.importa("novos.csv").returncode, 0)
        out = subprocess.run([CAD_CLIENT], cwd=self.dir, input=b"2\n5\nx6xx",
                             capture_output=True, timeout=10).stdout
        self.assertIn(b"Zeca", out)


def row(codigo="7", nome="Ana", cpf="111.444.777-35", renda="1500.5", dn="15/03/1980",
        sep=","):
    return sep.join([codigo, nome, cpf, renda, dn]).encode()


class Problems(Directory):
    """Each bad row: the line and reason reported, status 1, nothing written."""

    REGISTER = [Record(17, b"Bia", b"52998224725", 10.0, b"01/01/2001")]

    CASES = [
        # (row bytes, reason)
        (row(codigo="abc"), 'código "abc" inválido'),
        (row(codigo="0"), 'código "0" inválido'),
        (row(codigo="-5"), 'código "-5" inválido'),
        (row(codigo=" 7"), 'código " 7" inválido'),
        (row(codigo="7 "), 'código "7 " inválido'),
        (row(codigo=""), 'código "" inválido'),
        (row(codigo="2147483648"), 'código "2147483648" inválido'),
        (row(codigo="7.0"), 'código "7.0" inválido'),
        (row(codigo="17"), "código 17 já existe"),
        (row(nome="A" * 30), "nome com 30 bytes; o limite é 29"),
        (row(nome="é" * 15), "nome com 30 bytes; o limite é 29"),
        (row(cpf="111.444.777-36"), 'CPF inválido: "111.444.777-36"'),
        (row(cpf="11111111111"), 'CPF inválido: "11111111111"'),
        (row(cpf=" 11144477735"), 'CPF inválido: " 11144477735"'),
        (row(cpf="111.444.777-35.000"), 'CPF inválido: "111.444.777-35.000"'),
        (row(renda="0"), 'renda inválida: "0"'),
        (row(renda="-1"), 'renda inválida: "-1"'),
        (row(renda="abc"), 'renda inválida: "abc"'),
        (row(renda='"1,5"'), 'renda inválida: "1,5"'),
        (row(renda="1e999"), 'renda inválida: "1e999"'),
        (row(renda="nan"), 'renda inválida: "nan"'),
        (row(renda=" 1"), 'renda inválida: " 1"'),
        (row(dn="31/02/2000"), 'data de nascimento inválida: "31/02/2000"'),
        (row(dn="15/3/1980"), 'data de nascimento inválida: "15/3/1980"'),
        (row(dn="15/03/1980 "), 'data de nascimento inválida: "15/03/1980 "'),
        (row(nome="A\tB"), "nome: caractere de controle no valor"),
        (row(nome='"A\nB"'), "nome: caractere de controle no valor"),
        (row(nome="A\0B"), "nome: caractere de controle no valor"),
        (row(nome="A\x7fB"), "nome: caractere de controle no valor"),
        (row(nome="A\u0085B"), "nome: caractere de controle no valor"),
        (row(nome="Ana\ufffe"), "nome com U+FFFE ou U+FFFF, que não são caracteres"),
        (row(nome="\uffffAna"), "nome com U+FFFE ou U+FFFF, que não são caracteres"),
        (b"7,Ana,111.444.777-35,1500.5", "a linha tem 4 campo(s); o cabeçalho tem 5"),
        (row() + b",extra", "a linha tem 6 campo(s); o cabeçalho tem 5"),
        (b'7,"Ana"x,111.444.777-35,1,01/01/2000', "aspas mal formadas"),
    ]

    def setUp(self):
        super().setUp()
        self.write("clientes.txt", encode_all(self.REGISTER))
        self.before = self.read()

    def check_refused(self, csv, expected_lines, args=(), whole=True):
        self.write("lista.csv", csv)
        r = self.importa(*args, "lista.csv")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout, b"")
        errors = [l for l in r.stderr.decode().splitlines() if ": aviso: " not in l]
        if whole:
            self.assertEqual(errors[:-1], expected_lines)
        else:  # the reasons only begin so
            self.assertEqual([l[: len(e)] for l, e in zip(errors[:-1], expected_lines)],
                             expected_lines)
            self.assertEqual(len(errors), len(expected_lines) + 1, errors)
        self.assertIn("nada foi gravado", errors[-1])
        self.assertEqual(self.read(), self.before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])

    def test_table_of_bad_rows(self):
        for data, reason in self.CASES:
            with self.subTest(row=data):
                self.check_refused(RFC_HEADER + row(codigo="8", cpf="52998224725") + b"\r\n"
                                   + data + b"\r\n", ["lista.csv:3: " + reason], whole=False)

    def test_every_problem_is_reported_at_its_line(self):
        csv = (RFC_HEADER
               + row(codigo="1", nome='"duas\nlinhas"') + b"\r\n"  # lines 2-3
               + row(codigo="x") + b"\r\n"                           # line 4
               + row(codigo="9", cpf="52998224725") + b"\r\n"        # line 5: fine
               + row(codigo="9", cpf="39053344705") + b"\r\n"        # line 6: code again
               + row(codigo="10", dn="x", renda="0", cpf="1") + b"\n")  # line 7: three
        self.check_refused(csv, [
            "lista.csv:2: nome: caractere de controle no valor",
            'lista.csv:4: código "x" inválido: deve ser um número inteiro positivo de até '
            "2147483647",
            "lista.csv:6: código 9 já existe",
            'lista.csv:7: CPF inválido: "1"',
            'lista.csv:7: renda inválida: "0" (deve ser um número maior que zero)',
            'lista.csv:7: data de nascimento inválida: "x"',
        ])

    def test_each_kind_of_line_shows_its_first_twenty(self):
        # 30 bad codes and 30 rows with the CPF of the register's client
        # (warnings given at the end of the reading): the values differ, the
        # kinds do not.
        rows = [row(codigo="x%d" % n, cpf="52998224725") for n in range(30)]
        self.write("lista.csv", RFC_HEADER + b"\r\n".join(rows) + b"\r\n")
        r = self.importa("lista.csv")
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().splitlines()
        codes = ['lista.csv:%d: código "x%d" inválido: deve ser um número inteiro positivo de até '
                 "2147483647" % (n + 2, n) for n in range(20)]
        cpfs = ["lista.csv:%d: aviso: CPF 52998224725 repetido" % n for n in range(2, 22)]
        self.assertEqual([l for l in lines if "inválido" in l], codes)
        self.assertEqual([l for l in lines if "repetido" in l], cpfs)
        self.assertEqual(lines[lines.index(codes[-1]) + 1],
                         "lista.csv: mais 10 problema(s) como o anterior, não mostrados (de "
                         "cada tipo, só os 20 primeiros)")
        self.assertEqual(lines[lines.index(cpfs[-1]) + 1],
                         "lista.csv: aviso: mais 10 aviso(s) como o anterior, não mostrados (de "
                         "cada tipo, só os 20 primeiros)")
        self.assertEqual(lines[-1], "importa_clientes: 30 problema(s); nada foi gravado")
        self.assertEqual(len(lines), 20 + 1 + 20 + 1 + 1)

    def test_kinds_a_file_makes_up_are_counted_together(self):
        # Quotes in a code cell change the words around its value: past 64
        # kinds, the others are one.
        rows = [row(codigo='q"' + "z" * n, cpf=cpf_digits("%09d" % (n + 1)))
                for n in range(100)]
        self.write("lista.csv", RFC_HEADER + b"\r\n".join(rows) + b"\r\n")
        r = self.importa("lista.csv")
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 64 + 20 + 1 + 1, lines)
        self.assertEqual(lines[-2], "lista.csv: mais 16 problema(s) de outros tipos, não "
                         "mostrados (de cada tipo, só os 20 primeiros)")
        self.assertEqual(lines[-1], "importa_clientes: 100 problema(s); nada foi gravado")

    def test_simulation_reports_the_same(self):
        self.check_refused(RFC_HEADER + row(codigo="17") + b"\r\n",
                           ["lista.csv:2: código 17 já existe"], args=["--simular"])

    def test_headers(self):
        cases = [
            (b"codigo,nome,CPF,dn\r\n", ["lista.csv:1: falta a coluna renda"]),
            (b"codigo,nome,nome,CPF,renda,dn\r\n", ['lista.csv:1: coluna "nome" repetida']),
            (b"", ["lista.csv:1: arquivo vazio: falta o cabeçalho"]),
            (b"codigo,nome,CPF,renda,dn,\x1b[2Jx\r\n",
             ["lista.csv:1: coluna 6: caractere de controle no nome"]),
        ]
        for data, lines in cases:
            with self.subTest(header=data):
                self.check_refused(data, lines)


def csv_file(header, rows, sep):
    """A CSV as a spreadsheet program saves it: cells holding the separator
    or a quote quoted, CRLF row ends."""
    def cell(text):
        if sep in text or '"' in text:
            return '"' + text.replace('"', '""') + '"'
        return text
    lines = [header] + [sep.join(cell(c) for c in r) for r in rows]
    return "".join(l + "\r\n" for l in lines).encode()


MONTH_DAY = ("as datas do arquivo estão em mês/dia/ano: \"%s\" é a primeira que só se lê assim, e "
             "o arquivo inteiro é recusado, pois nas outras dia e mês ficariam trocados; grave as "
             "datas como DD/MM/AAAA (na planilha, formate a coluna como data DD/MM/AAAA, ou como "
             "texto, antes de gravar)")
RFC_NAMES = ["codigo", "nome", "CPF", "renda", "dn"]
SHEET_NAMES = ["Código", "Nome", "CPF", "Renda", "Data de nascimento"]
AMBIGUOUS = "(ambígua: "


class CsvRules(Directory):
    """The header fixes the separator, the number rules and the apostrophe
    before any row is read; the encoding is the whole file's."""

    # (dialect, header names, separator, byte-order mark)
    COMMA_RULES = [("';' with the RFC names", RFC_NAMES, ";", False),
                   ("the spreadsheet header with ';'", SHEET_NAMES, ";", True),
                   ("the spreadsheet header with ','", SHEET_NAMES, ",", False),
                   ("the spreadsheet header with tab", SHEET_NAMES, "\t", False)]
    POINT_RULES = [("',' with the RFC header", RFC_NAMES, ",", False),
                   ("tab with the RFC header", RFC_NAMES, "\t", False),
                   ("',' with the RFC header and a BOM", RFC_NAMES, ",", True)]
    # (income cell, with a decimal comma, with a decimal point): a number, or
    # how its refusal's reason begins.
    INCOMES = [
        ("1.250", 1250.0, AMBIGUOUS),
        ("12.125", 12125.0, AMBIGUOUS),
        ("1.1250", "(deve ser um número maior que zero, com vírgula decimal", 1.125),
        ("0.125", 125.0, 0.125),
        ("1250.125", "(deve ser um número maior que zero, com vírgula decimal", 1250.125),
        ("1.500,5", 1500.5, AMBIGUOUS),
        ("1500,5", 1500.5, AMBIGUOUS),
        ("1500.5", "(deve ser um número maior que zero, com vírgula decimal", 1500.5),
        ("1,250.50", "(deve ser um número maior que zero, com vírgula decimal", AMBIGUOUS),
        ("R$ 1.500,00", 1500.0, AMBIGUOUS),
        ("R$\u00a01.500,00", 1500.0, AMBIGUOUS),
        ("R$ 1500.00", "(deve ser", "(deve ser um número maior que zero)"),
    ]

    def run_csv(self, data):
        if os.path.exists(self.path("clientes.txt")):
            os.unlink(self.path("clientes.txt"))
        self.write("lista.csv", data)
        return self.importa("lista.csv")

    def check_income(self, data, expected):
        r = self.run_csv(data)
        if isinstance(expected, float):
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.register()[0].renda, expected)
        else:
            self.assertEqual(r.returncode, 1, r.stderr)
            first = r.stderr.decode().splitlines()[0]
            self.assertTrue(first.startswith('lista.csv:2: renda inválida: "'), first)
            self.assertIn(expected, first)
            self.assertFalse(os.path.exists(self.path("clientes.txt")))

    def test_the_number_table(self):
        for column, rules in ((1, self.COMMA_RULES), (2, self.POINT_RULES)):
            for label, names, sep, bom in rules:
                for case in self.INCOMES:
                    with self.subTest(rules=label, income=case[0]):
                        data = csv_file(sep.join(names), [
                            ["7", "Ana", "111.444.777-35", case[0], "15/03/1980"]], sep)
                        self.check_income((BOM if bom else b"") + data, case[column])

    def test_a_utf8_file_with_a_bom_commas_and_the_rfc_header(self):
        # What a spreadsheet's "CSV UTF-8" gives outside Brazil: the BOM says
        # the encoding only.
        r = self.run_csv(BOM + RFC_HEADER + "7,José,111.444.777-35,1.25,15/03/1980\r\n".encode())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.register(), [
            Record(7, "José".encode(), b"111.444.777-35", 1.25, b"15/03/1980")])

    def test_a_sheet_saved_as_csv_with_commas(self):
        # --planilha's header, no BOM, ',' between fields: decimal commas,
        # and the apostrophes the exporter wrote come off.
        data = csv_file(",".join(SHEET_NAMES), [
            ["7", "'=1+1", "111.444.777-35", "1500,5", "15/03/1980"],
            ["8", "'Tica", "529.982.247-25", "1.234.567,89", "01/01/2000"],
            ["9", "Souza, Maria", "390.533.447-05", "'-2", "01/01/2000"],
        ], ",")
        r = self.run_csv(data[:-2])  # no line end after the last row
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         'lista.csv:4: renda inválida: "-2" (deve ser um número maior que zero, '
                         "com vírgula decimal, como 1.500,50)")
        r = self.run_csv(data.replace(b"'-2", b"2"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.register(), insertion_order([
            Record(7, b"=1+1", b"111.444.777-35", 1500.5, b"15/03/1980"),
            Record(8, b"'Tica", b"529.982.247-25", 1234567.89, b"01/01/2000"),
            Record(9, b"Souza, Maria", b"390.533.447-05", 2.0, b"01/01/2000")]))

    NAME_IT = ("o arquivo está em outra codificação; diga qual com --codificacao=NOME "
               "(windows-1252 para o CSV de uma planilha no Windows, cp850 para um arquivo do "
               "MS-DOS, iso-8859-1 ou iso-8859-15), ou grave-o em UTF-8")

    def test_encodings(self):
        utf8_row = "7,José,111.444.777-35,1,15/03/1980\r\n".encode()
        latin_row = "8,Conceição,52998224725,1,15/03/1980\r\n".encode("cp1252")
        # An "MS-DOS" file, code page 850, under an ASCII header.
        dos_row = "9,João Conceição,39053344705,1,15/03/1980\r\n".encode("cp850")
        cases = [
            # (label, options, file, problem or "", name of the first client or None)
            ("UTF-8 and Windows-1252 rows", [], RFC_HEADER + utf8_row + latin_row,
             "lista.csv:3:9: o byte 0xE7 não é UTF-8, e o arquivo tem outros caracteres em "
             "UTF-8: são duas codificações; grave o arquivo inteiro em UTF-8", None),
            ("the same, the bad byte first", [], RFC_HEADER + latin_row + utf8_row,
             "lista.csv:2:9: o byte 0xE7", None),
            ("the same, named", ["--codificacao=windows-1252"],
             RFC_HEADER + latin_row + utf8_row, "lista.csv:2:9: o byte 0xE7 não é UTF-8, e o "
             "arquivo tem outros caracteres em UTF-8: são duas codificações", None),
            ("a BOM and a byte that is not UTF-8", [], BOM + RFC_HEADER + latin_row,
             "lista.csv:2:9: o byte 0xE7 não é UTF-8, e o arquivo começa com a marca de UTF-8",
             None),
            ("Windows-1252 only", [], RFC_HEADER + latin_row,
             "lista.csv:2:9: o byte 0xE7 não é UTF-8: " + self.NAME_IT, None),
            ("Windows-1252 named", ["--codificacao=windows-1252"], RFC_HEADER + latin_row, "",
             "Conceição"),
            ("code page 850", [], RFC_HEADER + dos_row,
             "lista.csv:2:5: o byte 0xC6 não é UTF-8: " + self.NAME_IT, None),
            ("code page 850 named", ["--codificacao", "cp850"], RFC_HEADER + dos_row, "",
             "João Conceição"),
            ("UTF-8 named as code page 850", ["--codificacao=cp850"], RFC_HEADER + utf8_row,
             "lista.csv:2:6: caractere em UTF-8, e o arquivo inteiro é UTF-8 válido: importe-o "
             "sem --codificacao=cp850, que trocaria as suas letras", None),
            ("UTF-16", [], "\ufeffcodigo,nome".encode("utf-16-le"),
             "lista.csv: o arquivo está em UTF-16", None),
        ]
        for label, args, data, message, name in cases:
            with self.subTest(label):
                if os.path.exists(self.path("clientes.txt")):
                    os.unlink(self.path("clientes.txt"))
                self.write("lista.csv", data)
                r = self.importa(*args, "lista.csv")
                self.assertTrue(r.stderr.decode().startswith(message), r.stderr.decode())
                self.assertEqual(r.returncode, 0 if name else 1)
                self.assertEqual(r.stderr == b"", message == "")
                if name:
                    self.assertEqual(self.register()[0].nome, name.encode())
                else:
                    self.assertFalse(os.path.exists(self.path("clientes.txt")))

    def test_headers_that_fix_no_separator(self):
        none = ("sem separador conhecido: a primeira linha deve ter os nomes das colunas "
                '(codigo, nome, CPF, renda, dn) separados por ";", "," ou tabulação')
        cases = [
            (b"7,Ana,111.444.777-35,1,01/01/2000", '"7,Ana,111.444.777-35,1,01/01/2000" ' + none),
            (b"codigo nome CPF renda dn", '"codigo nome CPF renda dn" ' + none),
            (b"codigo", '"codigo" ' + none),
            (b"\x1b[2J;x", '"\\x1B[2J;x" ' + none),
            (b"codigo;nome;CPF,renda,dn", '"codigo;nome;CPF,renda,dn" amb\u00edguo: tanto ";" '
             'quanto "," o dividem em nomes de colunas; use um só separador'),
            (b"codigo\tnome\tCPF,renda,dn", '"codigo\\tnome\\tCPF,renda,dn" ambíguo: tanto "," '
             "quanto tabulação o dividem em nomes de colunas; use um só separador"),
        ]
        for header, reason in cases:
            with self.subTest(header=header):
                r = self.run_csv(header + b"\r\n7;Ana;111.444.777-35;1;01/01/2000\r\n")
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode().splitlines(),
                                 ["lista.csv:1: cabeçalho " + reason,
                                  "importa_clientes: 1 problema(s); nada foi gravado"])

    def test_a_tab_separated_file(self):
        data = csv_file("\t".join(RFC_NAMES), [["7", "Souza, Maria", "111.444.777-35",
                                                "1.25", "15/03/1980"]], "\t")
        r = self.run_csv(data)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.register(), [
            Record(7, b"Souza, Maria", b"111.444.777-35", 1.25, b"15/03/1980")])

    def test_dates_as_month_day_refuse_the_whole_file(self):
        # Once at the first date that reads only as month/day; 03/02/1980,
        # which reads both ways, is no sign, nor is a date no reading takes.
        cases = [
            (["03/02/1980", "03/15/1980", "12/31/1999"],
             ["lista.csv:3: " + MONTH_DAY % "03/15/1980"]),
            (["03/15/80", "12/31/1999"], ["lista.csv:2: " + MONTH_DAY % "03/15/80"]),
            (["02/29/2001", "02/30/1999", "13/12/1980"],
             ['lista.csv:2: data de nascimento inválida: "02/29/2001"',
              'lista.csv:3: data de nascimento inválida: "02/30/1999"']),
        ]
        for dates, lines in cases:
            with self.subTest(dates=dates):
                cpfs = ("11144477735", "52998224725", "39053344705")
                r = self.run_csv(csv_file(",".join(RFC_NAMES), [
                    [str(k + 1), "Ana", cpf, "1", dn] for k, (cpf, dn) in
                    enumerate(zip(cpfs, dates))], ","))
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode().splitlines(),
                                 lines + ["importa_clientes: %d problema(s); nada foi gravado"
                                          % len(lines)])

    def test_a_two_digit_year_asks_for_four(self):
        for dn in ("15/03/80", "1/3/80"):
            with self.subTest(dn=dn):
                r = self.run_csv(SHEET_HEADER + b"7;Ana;111.444.777-35;1;%s\r\n" % dn.encode())
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode().splitlines()[0],
                                 'lista.csv:2: data de nascimento inválida: "%s" (o ano tem dois '
                                 "dígitos: use DD/MM/AAAA; na planilha, formate a coluna como "
                                 "texto antes de gravar, ou como data DD/MM/AAAA)" % dn)
        r = self.run_csv(SHEET_HEADER + b"7;Ana;111.444.777-35;1;15/03/198\r\n")
        self.assertNotIn("dois dígitos", r.stderr.decode())


def workbook(path, rows, header=None, epoch1904=False, formats=(), texts=(), errors=()):
    """An .xlsx saved by openpyxl: a first sheet without clients, then
    "Clientes" with the header and `rows`. `formats`: (cell, number format);
    `texts`: cells whose "=..." stays text; `errors`: (cell, error)."""
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = CALENDAR_MAC_1904
    wb.active.title = "Notas"
    wb.active["A1"] = "sem clientes aqui"
    ws = wb.create_sheet("Clientes")
    ws.append(header or SHEET_NAMES)
    for r in rows:
        ws.append(r)
    for cell, fmt in formats:
        ws[cell].number_format = fmt
    for cell in texts:
        ws[cell].data_type = "s"
    for cell, error in errors:
        ws[cell] = error
        ws[cell].data_type = "e"
    wb.save(path)


def good_row(codigo=7, nome="Ana", cpf="111.444.777-35", renda=1500.5,
             dn=datetime.date(1980, 3, 15)):
    return [codigo, nome, cpf, renda, dn]


def with_cells(path, cells, sheet="xl/worksheets/sheet2.xml"):
    """The workbook at `path` with cells of a sheet (openpyxl's second by
    default) rewritten as other programs write them: {"B2": xml}, the whole
    <c> element."""
    with zipfile.ZipFile(path) as z:
        parts = {i.filename: z.read(i.filename) for i in z.infolist()}
    data = parts[sheet].decode()
    for ref, xml in cells.items():
        data, n = re.subn(r'<c r="%s"(?: [^>]*)?(?:/>|>.*?</c>)' % ref, xml, data, count=1)
        assert n == 1, ref
    parts[sheet] = data.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, part in parts.items():
            z.writestr(name, part)


def sheets_workbook(path, sheets):
    """An .xlsx saved by openpyxl of sheets (name, rows, state); a name
    ending in "~" loses it in the saved file, so that two sheets may share a
    name (as a zip edited by hand, or another program, may have them)."""
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, rows, state in sheets:
        ws = wb.create_sheet(name)
        for r in rows:
            ws.append(r)
        ws.sheet_state = state
    wb.save(path)
    with zipfile.ZipFile(path) as z:
        parts = {i.filename: z.read(i.filename) for i in z.infolist()}
    parts["xl/workbook.xml"] = re.sub(rb'name="([^"]*)~"', rb'name="\1"', parts["xl/workbook.xml"])
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, part in parts.items():
            z.writestr(name, part)


# What a formula in a typed column is refused with, and a number for a name.
FORMULA_FOR_TEXT = (": a célula é uma fórmula, não um texto digitado; troque a fórmula pelo valor "
                    "e, para guardá-lo como texto, digite com um apóstrofo antes (') ou formate a "
                    "coluna como texto antes de digitar")
FORMULA_FOR_DATE = ("dn: a célula é uma fórmula, não uma data digitada; digite a data (DD/MM/AAAA) "
                    "no lugar da fórmula ou, para guardá-la como texto, digite com um apóstrofo "
                    "antes (') ou formate a coluna como texto antes de digitar")
NUMBER_FOR_NAME = ("nome numa célula de número (7): um nome é texto, e os zeros à esquerda ou outra "
                   "forma já se perderam; para guardá-lo como texto, digite com um apóstrofo antes "
                   "(') ou formate a coluna como texto antes de digitar")


@unittest.skipUnless(READS_WORKBOOKS, "importa_clientes built without the workbook reader")
class Workbooks(Directory):
    """Workbooks as spreadsheet programs save them: cells as typed, problems
    named by cell, hostile files refused."""

    def run_workbook(self, name="lista.xlsx"):
        if os.path.exists(self.path("clientes.txt")):
            os.unlink(self.path("clientes.txt"))
        return self.importa(name)

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_cells_as_typed(self):
        zero_cpf = cpf_digits("012345678")
        workbook(self.path("lista.xlsx"), [
            good_row(),
            good_row(codigo=17.0, nome="=1+1", cpf=int(zero_cpf), renda=1e-300,
                     dn=datetime.datetime(1900, 3, 1)),
            good_row(codigo=18, nome="Bia", cpf="52998224725", renda=1234567.89,
                     dn="29/02/2000"),
            good_row(codigo=19, nome="Souza, Maria", cpf=39053344705, renda=12,
                     dn=29295),
        ], formats=[("E5", "DD/MM/YYYY")], texts=["B3"])
        r = self.run_workbook()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "lista.xlsx: Clientes!C3: aviso: CPF gravado como número (%d); lido com os zeros "
            "à esquerda: %s" % (int(zero_cpf), zero_cpf)])
        self.assertEqual(self.register(), insertion_order([
            Record(7, b"Ana", b"111.444.777-35", 1500.5, b"15/03/1980"),
            Record(17, b"=1+1", zero_cpf.encode(), 1e-300, b"01/03/1900"),
            Record(18, b"Bia", b"52998224725", 1234567.89, b"29/02/2000"),
            Record(19, b"Souza, Maria", b"39053344705", 12.0, b"15/03/1980")]))

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_the_1904_date_system(self):
        workbook(self.path("lista.xlsx"), [
            good_row(), good_row(codigo=8, cpf="52998224725", dn=datetime.date(1904, 1, 1))],
            epoch1904=True)
        r = self.run_workbook()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([x.dn for x in self.register()], [b"15/03/1980", b"01/01/1904"])

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_names_from_the_workbook_reach_the_terminal_without_their_controls(self):
        # A C1 control (U+009B, a terminal's CSI), DEL and a tab in the
        # sheet's name, which a message names a cell by, and in the name of
        # the sheet's part, which a message names a missing part by.
        wb = openpyxl.Workbook()
        wb.active.title = "Cli\u009b2J\x7fentes"
        wb.active.append(SHEET_NAMES)
        wb.active.append(good_row(renda=-1))
        wb.save(self.path("folha.xlsx"))
        with zipfile.ZipFile(self.path("folha.xlsx")) as src, \
                zipfile.ZipFile(self.path("parte.xlsx"), "w") as out:
            for item in src.infolist():
                data = src.read(item.filename)
                if item.filename == "xl/_rels/workbook.xml.rels":
                    data = data.replace(b'Target="/xl/worksheets/sheet1.xml"',
                                        b'Target="/xl/worksheets/s\xc2\x9b2J&#x7f;&#9;.xml"')
                    self.assertIn(b"s\xc2\x9b2J", data)
                out.writestr(item, data)
        cases = [("folha.xlsx", b"folha.xlsx: 'Cli?2J?entes'!D2: renda inv"),
                 ("parte.xlsx", b"parte.xlsx: xl/worksheets/s?2J??.xml: parte ausente")]
        for name, start in cases:
            with self.subTest(name):
                r = self.run_workbook(name)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(r.stderr.startswith(start), r.stderr)

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_cells_refused_by_name(self):
        date_format = [("E2", "DD/MM/YYYY")]
        cases = [
            # (label, row, formats, errors, header, first message)
            ("a formula without its value", good_row(renda="=1/0"), (), (), None,
             "lista.xlsx: Clientes!D2: fórmula sem valor calculado: grave a pasta de novo num "
             "programa de planilhas que calcule as fórmulas, ou troque a fórmula pelo valor"),
            ("a text income that may be thousands", good_row(renda="1.500"), (), (), None,
             'lista.xlsx: Clientes!D2: renda inválida: "1.500" (ambígua: numa célula de texto o '
             "ponto é decimal, mas seguido de três algarismos pode separar milhares; escreva os "
             "milhares sem ponto, como 1500, ou a fração com outro número de casas, como 1.5 ou "
             "1.5000; ou faça da célula um número)"),
            ("a text date as month/day", good_row(dn="03/15/1980"), (), (), None,
             "lista.xlsx: Clientes!E2: " + MONTH_DAY % "03/15/1980"),
            ("an error cell", good_row(), (), [("D2", "#DIV/0!")], None,
             "lista.xlsx: Clientes!D2: célula com erro: #DIV/0!"),
            ("a serial day below 61", good_row(dn=59), date_format, (), None,
             "lista.xlsx: Clientes!E2: data de nascimento inválida: número de data anterior a "
             "01/03/1900, ambíguo: 59"),
            ("a negative serial day", good_row(dn=-1), date_format, (), None,
             "lista.xlsx: Clientes!E2: data de nascimento inválida: número de data negativo"),
            ("a fractional serial day", good_row(dn=29295.5), date_format, (), None,
             "lista.xlsx: Clientes!E2: data de nascimento inválida: número de data negativo "
             "ou com hora"),
            ("a number not shown as a date", good_row(dn=29295), (), (), None,
             "lista.xlsx: Clientes!E2: data de nascimento inválida: o número 29295 não tem "
             "formato de data (use DD/MM/AAAA)"),
            ("a two-digit year", good_row(dn="15/03/80"), (), (), None,
             'lista.xlsx: Clientes!E2: data de nascimento inválida: "15/03/80" (o ano tem dois '
             "dígitos"),
            ("a code that is no whole number", good_row(codigo=17.5), (), (), None,
             'lista.xlsx: Clientes!A2: código "17.5" inválido'),
            ("a boolean income", good_row(renda=True), (), (), None,
             "lista.xlsx: Clientes!D2: renda: valor lógico (VERDADEIRO), não um texto nem um "
             "número"),
            ("a text income with a decimal comma", good_row(renda="1.500,50"), (), (), None,
             'lista.xlsx: Clientes!D2: renda inválida: "1.500,50" (numa célula de texto'),
            ("a CPF number that is no CPF", good_row(cpf=11144477736), (), (), None,
             'lista.xlsx: Clientes!C2: CPF inválido: "11144477736"'),
            ("a missing column", good_row()[:3], (), (), SHEET_NAMES[:3],
             "lista.xlsx: Clientes, linha 1: falta a coluna renda"),
            ("no sheet with the header", ["x"], (), (), ["Cliente", "Valor"],
             "lista.xlsx: nenhuma planilha tem o cabeçalho"),
        ]
        for label, row, formats, errors, header, message in cases:
            with self.subTest(label):
                workbook(self.path("lista.xlsx"), [row], header=header, formats=formats,
                         errors=errors)
                r = self.run_workbook()
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.decode().splitlines()
                self.assertTrue(lines[0].startswith(message), lines)
                self.assertIn("nada foi gravado", lines[-1])
                self.assertFalse(os.path.exists(self.path("clientes.txt")))

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_the_sheet_read_is_the_sheet_seen(self):
        header = list(SHEET_NAMES)
        ana, bia = good_row(), good_row(codigo=8, nome="Bia", cpf="52998224725")
        cases = [
            # (label, sheets, codes imported or the first message)
            ("a copy placed first", [("Clientes (2)", [header, ana], "visible"),
                                     ("Clientes", [header, bia], "visible")],
             'lista.xlsx: mais de uma planilha tem o cabeçalho dos clientes: "Clientes (2)", '
             '"Clientes"; deixe o cabeçalho numa só planilha (apague as cópias ou tire delas a '
             "primeira linha)"),
            ("three of them, all named", [("A", [header], "visible"), ("B", [header], "visible"),
                                          ("C", [header], "visible")],
             'lista.xlsx: mais de uma planilha tem o cabeçalho dos clientes: "A", "B", "C";'),
            ("a hidden first sheet", [("Velha", [header, ana], "hidden"),
                                      ("Clientes", [header, bia], "visible")], [8]),
            ("a very hidden first sheet", [("Velha", [header, ana], "veryHidden"),
                                           ("Clientes", [header, bia], "visible")], [8]),
            ("a hidden sheet after it", [("Clientes", [header, bia], "visible"),
                                         ("Clientes antigos", [header, ana], "hidden")], [8]),
            ("a hidden sheet after it of the same name",
             [("Clientes", [header, bia], "visible"), ("Clientes~", [header, ana], "hidden")],
             [8]),
            ("only a hidden sheet has it", [("Notas", [["sem clientes"]], "visible"),
                                            ("Clientes", [header, ana], "hidden")],
             'lista.xlsx: a planilha com o cabeçalho dos clientes, "Clientes", está oculta, e '
             "uma planilha oculta não é lida: mostre-a no programa de planilhas e grave a pasta "
             "de novo"),
            # The rows of a later sheet without the header are no clients.
            ("rows of a sheet after it", [("Clientes", [header, bia], "visible"),
                                          ("Notas", [["observações"], ana], "visible")], [8]),
        ]
        for label, sheets, expected in cases:
            with self.subTest(label):
                sheets_workbook(self.path("lista.xlsx"), sheets)
                r = self.run_workbook()
                if isinstance(expected, list):
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual([x.codigo for x in self.register()], expected)
                else:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertTrue(r.stderr.decode().startswith(expected), r.stderr.decode())
                    self.assertFalse(os.path.exists(self.path("clientes.txt")))

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    def test_cells_that_are_not_what_they_look_like(self):
        subprocess.run([sys.executable, MAKE_WORKBOOKS, "basic", self.dir], check=True)
        # Cells as other programs write them (a typed =1+1 with its cached 0,
        # as xlsxwriter saves it), over a row of openpyxl's.
        cases = [
            # (label, cells, a file made by hand, first message or None)
            ("a formula's text for a name",
             {"B2": '<c r="B2" t="str"><f>"A"&amp;"na"</f><v>Ana</v></c>'}, None,
             "lista.xlsx: Clientes!B2: nome" + FORMULA_FOR_TEXT),
            ("a formula's number for a name", {"B2": '<c r="B2"><f>1+1</f><v>0</v></c>'}, None,
             "lista.xlsx: Clientes!B2: nome" + FORMULA_FOR_TEXT),
            ("a formula for a CPF",
             {"C2": '<c r="C2" t="str"><f>"111.444.777-35"</f><v>111.444.777-35</v></c>'}, None,
             "lista.xlsx: Clientes!C2: CPF" + FORMULA_FOR_TEXT),
            ("a formula for a date",
             {"E2": '<c r="E2" t="str"><f>"15/03/1980"</f><v>15/03/1980</v></c>'}, None,
             "lista.xlsx: Clientes!E2: " + FORMULA_FOR_DATE),
            ("a number for a name", {"B2": '<c r="B2"><v>7</v></c>'}, None,
             "lista.xlsx: Clientes!B2: " + NUMBER_FOR_NAME),
            # Taken: a formula's number for a code or an income, a date
            # formatted on its column only, a shape anchored to a name cell.
            ("formulas for the code and the income",
             {"A2": '<c r="A2"><f>3+4</f><v>7</v></c>',
              "D2": '<c r="D2"><f>1000+500.5</f><v>1500.5</v></c>'}, None, None),
            ("a date formatted on its column", {}, "column_dates.xlsx", None),
            ("a shape anchored to a name cell", {}, "shape_in_name.ods", None),
        ]
        for label, cells, made, message in cases:
            with self.subTest(label):
                name = made or "lista.xlsx"
                if not made:
                    workbook(self.path(name), [good_row()])
                    with_cells(self.path(name), cells)
                r = self.run_workbook(name)
                if message is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr, b"")
                    self.assertEqual(self.register(), [
                        Record(7, b"Ana", b"111.444.777-35", 1500.5, b"15/03/1980")])
                else:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stderr.decode().splitlines()[0], message)
                    self.assertFalse(os.path.exists(self.path("clientes.txt")))

    def test_small_hostile_sheets_stay_small(self):
        # Each refused by its cap, or read, within 512 MiB of address space:
        # without the caps they take gigabytes (or minutes).
        subprocess.run([sys.executable, MAKE_WORKBOOKS, "basic", self.dir], check=True)
        cases = [
            ("long_shared.xlsx", 1, "long_shared.xlsx: xl/sharedStrings.xml: texto compartilhado "
             "passa de 1 MiB"),
            ("wide_row.ods", 1, "wide_row.ods: S: linha 1 com mais de 16 MiB de texto"),
            ("repeat_past_cap.ods", 1, "repeat_past_cap.ods: S: mais de 1048576 linhas"),
            ("right_of_header.ods", 0, None),
        ]

        def limited():
            # AddressSanitizer reserves terabytes of address space for its
            # shadow: a sanitized build runs without the limit.
            if os.environ.get("CAD_CLIENT_SANITIZADO") != "1":
                resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))

        for name, status, message in cases:
            with self.subTest(name):
                r = self.importa(name, preexec_fn=limited, timeout=60)
                self.assertEqual(r.returncode, status, r.stderr[:2000])
                lines = r.stderr.decode().splitlines()
                if message is None:
                    self.assertEqual(lines, [])
                else:
                    self.assertEqual(lines, [message, "importa_clientes: 1 problema(s); nada foi "
                                                      "gravado"])

    def test_files_that_are_no_workbook_to_read(self):
        subprocess.run([sys.executable, MAKE_WORKBOOKS, "basic", self.dir], check=True)
        cases = [
            ("bomb.xlsx", "bomb.xlsx: xl/worksheets/sheet1.xml: descompactada passaria de"),
            ("bomb_lying.xlsx", "bomb_lying.xlsx: xl/worksheets/sheet1.xml: arquivo ZIP "
             "danificado"),
            ("laughs.xlsx", "laughs.xlsx: xl/worksheets/sheet1.xml: declaração DOCTYPE não é "
             "aceita"),
            ("encrypted.xlsx", "encrypted.xlsx: pasta de trabalho cifrada (protegida por "
             "senha): tire a senha e salve como .xlsx, .ods ou CSV"),
            ("old.xls", "old.xls: pasta de trabalho no formato antigo .xls (ou outro documento "
             "do Office antigo): salve como .xlsx, .ods ou CSV"),
            ("plain.zip", "plain.zip: arquivo ZIP que não é uma pasta de trabalho .xlsx nem .ods"),
        ]
        for name, message in cases:
            with self.subTest(name):
                r = self.run_workbook(name)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(r.stderr.decode().startswith(message), r.stderr.decode())
                self.assertFalse(os.path.exists(self.path("clientes.txt")))

    @unittest.skipIf(openpyxl is None, NO_OPENPYXL)
    @unittest.skipIf(not EXPORTA_GRAVA_XLSX, "the workbook export is not built")
    def test_an_edited_workbook_updates_the_register(self):
        records = insertion_order([
            Record(7, b"Ana", b"11144477735", 1500.5, b"15/03/1980"),
            Record(8, b"Bia", b"52998224725", 10.0, b"01/01/2001")])
        self.write("clientes.txt", encode_all(records))
        out = subprocess.run([EXPORTA, "--xlsx", "-o", "lista.xlsx", "clientes.txt"], cwd=self.dir,
                             capture_output=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        wb = openpyxl.load_workbook(self.path("lista.xlsx"))
        ws = wb["Clientes"]
        ws["D2"] = 1750.25  # Ana's income
        ws.append([9, "Caio", int(cpf_digits("012345678")), 3, datetime.date(1990, 5, 1)])
        wb.save(self.path("lista.xlsx"))
        r = self.importa("--atualizar", "lista.xlsx")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines()[-1],
                         "1 cliente(s) alterado(s), 1 incluído(s) e 1 sem alteração em "
                         "clientes.txt")
        self.assertIn("Clientes!C4: aviso: CPF gravado como número", r.stderr.decode())
        got = self.register()
        self.assertEqual([(x.codigo, x.renda) for x in got], [(7, 1750.25), (8, 10.0), (9, 3.0)])
        self.assertEqual(got[2].cpf, cpf_digits("012345678").encode())

    @unittest.skipIf(not EXPORTA_GRAVA_XLSX, "the workbook export is not built")
    def test_noncharacters_written_as_replacements_change_nothing(self):
        # The .xlsx holds U+FFFD where the name holds U+FFFE or U+FFFF: the
        # row is the client's, as the export wrote it.
        records = insertion_order([
            Record(7, "Ana\ufffe".encode(), b"11144477735", 1500.5, b"15/03/1980"),
            Record(8, "Bia\uffff".encode(), b"52998224725", 10.0, b"01/01/2001")])
        self.write("clientes.txt", encode_all(records))
        self.exporta("--xlsx", "-o", "lista.xlsx", "clientes.txt")
        r = self.importa("--atualizar", "lista.xlsx")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(), "nenhum cliente a alterar ou incluir em clientes.txt "
                         "(2 sem alteração)\n")

    @unittest.skipIf(not EXPORTA_GRAVA_XLSX, "the workbook export is not built")
    def test_rows_equal_to_their_clients_never_block_an_update(self):
        # A name made a number or a formula by the sheet, equal to what is
        # stored, changes nothing: only a row that changes its client is
        # refused for it.
        records = insertion_order([
            Record(7, b"Ana", b"11144477735", 1500.5, b"15/03/1980"),
            Record(9, b"7", b"52998224725", 10.0, b"01/01/2001")])
        self.write("clientes.txt", encode_all(records))
        cases = [
            ("equal", "Ana", 0, None),
            ("changed", "Anna", 1, "lista.xlsx: Clientes!B3: nome" + FORMULA_FOR_TEXT),
        ]
        for label, name, status, message in cases:
            with self.subTest(label):
                self.exporta("--xlsx", "-o", "lista.xlsx", "clientes.txt")
                with_cells(self.path("lista.xlsx"), {
                    "B2": '<c r="B2"><v>7</v></c>',
                    "B3": '<c r="B3" t="str"><f>"%s"</f><v>%s</v></c>' % (name, name)},
                    sheet="xl/worksheets/sheet1.xml")
                r = self.importa("--atualizar", "lista.xlsx")
                self.assertEqual(r.returncode, status, r.stderr)
                if message is None:
                    self.assertEqual(r.stderr, b"")
                    self.assertIn("nenhum cliente a alterar", r.stdout.decode())
                else:
                    self.assertEqual(r.stderr.decode().splitlines()[0], message)
                self.assertEqual(self.register(), records)

    @unittest.skipIf(not EXPORTA_GRAVA_XLSX, "the workbook export is not built")
    def test_the_exported_workbook_comes_back(self):
        # The .xlsx itself given to the importer, under any name, and the
        # same converted to .ods by LibreOffice: the same clients in the same
        # order, each income exact (an 11-digit CPF comes back formatted, as
        # from --planilha).
        records = clean_register(len(EDGE_NAMES))
        register = encode_all(records)
        self.write("cadastro.txt", register)
        out = subprocess.run([EXPORTA, "--xlsx", "-o", "clientes.xlsx", "cadastro.txt"], cwd=self.dir,
                             capture_output=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        shutil.copy(self.path("clientes.xlsx"), self.path("clientes.csv"))
        files = ["clientes.xlsx", "clientes.csv"]
        if SOFFICE is not None:
            profile = "file://" + self.path("perfil")
            subprocess.run([SOFFICE, "-env:UserInstallation=" + profile, "--headless",
                            "--convert-to", "ods", "--outdir", self.dir, "clientes.xlsx"],
                           cwd=self.dir, capture_output=True, timeout=120, check=True)
            files.append("clientes.ods")
        for name in files:
            with self.subTest(name):
                target = self.path("vazio_" + name.replace(".", "_"))
                os.mkdir(target)
                r = self.importa("../" + name, cwd=target)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                with open(os.path.join(target, "clientes.txt"), "rb") as f:
                    back = decode_file(f.read())
                self.assert_same_clients(back, records)
        if SOFFICE is None:
            self.skipTest(NO_SOFFICE)


@unittest.skipIf(READS_WORKBOOKS, "importa_clientes reads workbooks")
class WithoutTheWorkbookReader(Directory):
    def test_a_workbook_names_the_packages_to_install(self):
        with zipfile.ZipFile(self.path("lista.xlsx"), "w") as z:
            z.writestr("[Content_Types].xml", "<Types/>")
        r = self.importa("lista.xlsx")
        self.assertEqual(r.returncode, 1)
        # The packages are the ones this build's configuration found missing.
        self.assertRegex(r.stderr.decode(),
                         r"instale (o pacote|os pacotes) [a-z0-9.+-]+((, | e )[a-z0-9.+-]+)* "
                         r"e compile de novo")
        self.assertEqual(os.listdir(self.dir), ["lista.xlsx"])


class Accepted(Directory):
    def import_rows(self, data, *args):
        self.write("lista.csv", data)
        r = self.importa(*args, "lista.csv")
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_header_names_without_case_or_accents_in_any_order(self):
        for header in (b"codigo,nome,CPF,renda,dn", b"C\xc3\xb3digo,NOME,cpf,Renda,DN",
                       b"CODIGO,Nome,Cpf,RENDA,Data de Nascimento",
                       "CÓDIGO,nome,cpf,renda,DATA DE NASCIMENTO".encode()):
            with self.subTest(header=header):
                if os.path.exists(self.path("clientes.txt")):
                    os.unlink(self.path("clientes.txt"))
                # A whole income: the last two are the spreadsheet header,
                # whose incomes have a decimal comma.
                self.import_rows(header + b"\r\n7,Ana,111.444.777-35,1500,15/03/1980\r\n")
                self.assertEqual(self.register(), [
                    Record(7, b"Ana", b"111.444.777-35", 1500.0, b"15/03/1980")])
        os.unlink(self.path("clientes.txt"))
        r = self.import_rows(b"dn,obs,renda,CPF,nome,codigo,x\n"
                             b"15/03/1980,VIP,2.5e3,52998224725,Bia,+8,\n")
        self.assertEqual(self.register(), [Record(8, b"Bia", b"52998224725", 2500.0, b"15/03/1980")])
        warnings = r.stderr.decode().splitlines()
        self.assertEqual(warnings, ['lista.csv:1: aviso: coluna "obs" ignorada',
                                    'lista.csv:1: aviso: coluna "x" ignorada'])

    def test_spreadsheet_notation(self):
        cases = [
            # (file, income)
            (SHEET_HEADER + b"7;Ana;111.444.777-35;1.500,50;15/03/1980\r\n", 1500.5),
            (SHEET_HEADER + b"7;Ana;111.444.777-35;1500,5;15/03/1980\r\n", 1500.5),
            (SHEET_HEADER[3:] + b"7;Ana;111.444.777-35;1.234.567;15/03/1980\r\n", 1234567.0),
            (BOM + RFC_HEADER.replace(b",", b";") + b"7;Ana;111.444.777-35;0,1;15/03/1980", 0.1),
        ]
        for data, income in cases:
            with self.subTest(data=data):
                if os.path.exists(self.path("clientes.txt")):
                    os.unlink(self.path("clientes.txt"))
                self.import_rows(data)
                self.assertEqual(self.register(), [
                    Record(7, b"Ana", b"111.444.777-35", income, b"15/03/1980")])

    def test_one_guarding_apostrophe_comes_off_only_in_the_sheet(self):
        # Only before what the exporter guards: "'Tica" is how a spreadsheet
        # program writes a text cell that begins with an apostrophe.
        self.import_rows(SHEET_HEADER + b"7;'=1+1;111.444.777-35;1;15/03/1980\r\n"
                         b"8;''x;52998224725;1;15/03/1980\r\n"
                         b"9;'+7;39053344705;1;15/03/1980\r\n"
                         b"10;'Tica;%s;1;15/03/1980\r\n" % cpf_digits("123456789").encode())
        self.assertEqual([r.nome for r in self.register()], [b"'Tica", b"'x", b"+7", b"=1+1"])
        os.mkdir(self.path("rfc"))
        self.write("rfc/lista.csv", RFC_HEADER + b"7,'x,111.444.777-35,1,15/03/1980\r\n")
        r = self.importa("lista.csv", cwd=self.path("rfc"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("rfc/clientes.txt"), "rb") as f:
            self.assertEqual(decode_file(f.read())[0].nome, b"'x")

    def test_windows_1252_file_with_its_option(self):
        # What a spreadsheet in Portuguese saves as plain CSV: its header's ó
        # is no UTF-8 either.
        data = ("Código;Nome;CPF;Renda;Data de nascimento\r\n"
                "7;José Conceição;111.444.777-35;1.500,50;15/03/1980\r\n").encode("cp1252")
        self.write("lista.csv", data)
        r = self.importa("lista.csv")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(
            "lista.csv:1:2: o byte 0xF3 não é UTF-8: o arquivo está em outra codificação; diga "
            "qual com --codificacao=NOME".encode()), r.stderr)
        self.assertFalse(os.path.exists(self.path("clientes.txt")))
        r = self.import_rows(data, "--codificacao=cp1252")
        self.assertEqual(r.stderr, b"")
        self.assertEqual(self.register()[0].nome, "José Conceição".encode())
        self.assertEqual(self.register()[0].renda, 1500.5)

    def test_repeated_cpf_is_only_a_warning(self):
        self.write("clientes.txt", encode_all([Record(1, b"Bia", b"52998224725", 1.0,
                                                      b"01/01/2000")]))
        r = self.import_rows(RFC_HEADER + b"2,Ana,529.982.247-25,1,01/01/2000\r\n"
                             b"3,Caio,111.444.777-35,1,01/01/2000\r\n"
                             b"4,Duda,11144477735,1,01/01/2000\r\n")
        self.assertEqual(r.stderr.decode().splitlines(), [
            "lista.csv:2: aviso: CPF 529.982.247-25 repetido",
            "lista.csv:4: aviso: CPF 11144477735 repetido"])
        self.assertEqual(len(self.register()), 4)

    def test_blank_rows_are_skipped_and_no_trimming(self):
        self.import_rows(RFC_HEADER + b"\r\n7, Ana ,111.444.777-35,1,15/03/1980\r\n,,,,\r\n\r\n")
        self.assertEqual(self.register()[0].nome, b" Ana ")

    def test_nothing_to_import_writes_nothing(self):
        r = self.import_rows(RFC_HEADER)
        self.assertIn(b"nenhum cliente", r.stdout)
        self.assertEqual(os.listdir(self.dir), ["lista.csv"])

    def test_simulation_writes_nothing(self):
        r = self.import_rows(RFC_HEADER + b"7,Ana,111.444.777-35,1,15/03/1980\r\n", "--simular")
        self.assertIn(b"1 cliente(s) seriam", r.stdout)
        self.assertEqual(os.listdir(self.dir), ["lista.csv"])


class ReorderingCharacters(Directory):
    """Characters that reorder or hide text on a screen (U+202E shows the
    rest of a line backwards) are stored as they come; every message and
    change list that quotes a value shows each of their bytes as \\xHH."""

    RLO, ZWSP, BOM_CHAR, LRI = "\u202e", "\u200b", "\ufeff", "\u2066"

    def run_csv(self, data, *args):
        self.write("lista.csv", data)
        return self.importa(*args, "lista.csv")

    def test_stored_as_they_come(self):
        name = "Ana \u202e53-777.444.111".encode()
        r = self.run_csv(RFC_HEADER + row(nome=name.decode(), cpf="\u200b11144477735") + b"\r\n")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.register(), [
            Record(7, name, "\u200b11144477735".encode(), 1500.5, b"15/03/1980")])

    def test_messages_show_them_escaped(self):
        sep = '(codigo, nome, CPF, renda, dn) separados por ";", "," ou tabulação'
        cases = [
            # (label, file, stderr lines, status)
            ("an ignored column",
             b"codigo,nome,CPF,renda,dn,obs\xe2\x80\xae\r\n" + row() + b",x\r\n",
             ['lista.csv:1: aviso: coluna "obs\\xE2\\x80\\xAE" ignorada'], 0),
            ("a header with no separator", "codigo\u202enome\r\n".encode(),
             ['lista.csv:1: cabeçalho "codigo\\xE2\\x80\\xAEnome" sem separador conhecido: a '
              "primeira linha deve ter os nomes das colunas " + sep], 1),
            ("every field", RFC_HEADER + row(codigo="7\u200b", cpf="111.444.777-36\u202e",
                                             renda="1\ufeff", dn="15/03/1980\u2066") + b"\r\n",
             ['lista.csv:2: código "7\\xE2\\x80\\x8B" inválido: deve ser um número inteiro '
              "positivo de até 2147483647",
              'lista.csv:2: CPF inválido: "111.444.777-36\\xE2\\x80\\xAE"',
              'lista.csv:2: renda inválida: "1\\xEF\\xBB\\xBF" (deve ser um número maior que '
              "zero)",
              'lista.csv:2: data de nascimento inválida: "15/03/1980\\xE2\\x81\\xA6"'], 1),
            ("a repeated CPF", RFC_HEADER + row() + b"\r\n"
             + row(codigo="8", cpf="\u200b11144477735") + b"\r\n",
             ["lista.csv:3: aviso: CPF \\xE2\\x80\\x8B11144477735 repetido"], 0),
        ]
        for label, data, lines, status in cases:
            with self.subTest(label):
                r = self.run_csv(data, "--simular")
                self.assertEqual(r.returncode, status, r.stderr)
                got = r.stderr.decode().splitlines()
                self.assertEqual(got[:len(lines)], lines)
                self.assertEqual(len(got), len(lines) + (status != 0))

    def test_the_change_list_shows_them_escaped(self):
        self.write("clientes.txt", encode_all([
            Record(1, b"Ana", b"11144477735", 1500.5, b"15/03/1980"),
            Record(2, b"Bia", b"52998224725", 10.0, b"01/01/2001")]))
        before = self.read()
        data = RFC_HEADER + b"1,Ana\xe2\x80\xae,11144477735,1500.5,15/03/1980\r\n"
        r = self.run_csv(data, "--atualizar", "--simular")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines()[0],
                         'código 1: nome: "Ana" -> "Ana\\xE2\\x80\\xAE"')
        self.assertEqual(self.read(), before)
        r = self.run_csv(data + b"2,Bia,5299822472\xe2\x80\x8b6,10,01/01/2001\r\n", "--atualizar")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         'lista.csv:3: CPF inválido: "5299822472\\xE2\\x80\\x8B6"')
        r = self.run_csv(data, "--atualizar")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.register()[0].nome, b"Ana\xe2\x80\xae")


class RegisterGuard(Directory):
    CSV = RFC_HEADER + b"7,Ana,111.444.777-35,1,15/03/1980\r\n"

    def test_refused_while_cad_client_runs(self):
        self.write("clientes.txt", b"")
        self.write("lista.csv", self.CSV)
        program = subprocess.Popen([CAD_CLIENT], cwd=self.dir, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(program.kill)
        out = b""
        while not out.endswith(b"\n\n\t"):  # the menu is up: the run holds the lock
            block = os.read(program.stdout.fileno(), 65536)
            self.assertTrue(block, out)
            out += block
        r = self.importa("lista.csv", timeout=5)  # no key awaited: a wait would time out
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"ARQUIVO EM USO POR OUTRO PROGRAMA", r.stderr)
        # A simulation only reads, so it does not need the lock.
        self.assertEqual(self.importa("--simular", "lista.csv").returncode, 0)
        program.communicate(b"6xx", timeout=10)
        self.assertEqual(self.read(), b"")

    def test_a_register_that_cannot_be_read_is_never_replaced(self):
        cases = [("directory", os.mkdir, "é um diretório"),
                 ("FIFO", os.mkfifo, "não é um arquivo comum")]
        for label, make, reason in cases:
            with self.subTest(label):
                make(self.path("clientes.txt"))
                self.write("lista.csv", self.CSV)
                r = self.importa("lista.csv", timeout=5)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode(), "importa_clientes: clientes.txt: não foi "
                                 "possível ler o cadastro inteiro: " + reason + "\n")
                if make is os.mkdir:
                    self.assertEqual(os.listdir(self.path("clientes.txt")), [])
                else:
                    self.assertTrue(stat.S_ISFIFO(os.stat(self.path("clientes.txt")).st_mode))
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)

    def test_a_size_limit_fails_the_save_and_keeps_the_register(self):
        register = clean_register(200)
        self.write("clientes.txt", encode_all(register))
        self.write("lista.csv", RFC_HEADER + b"7,Ana,111.444.777-35,1,15/03/1980\r\n")

        def child():
            resource.setrlimit(resource.RLIMIT_FSIZE, (72 * 100, 72 * 100))
        r = self.importa("lista.csv", preexec_fn=child)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "importa_clientes: clientes.txt: erro na gravação: "
                         "arquivo grande demais\n")
        self.assertEqual(self.register(), register)
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])

    @unittest.skipUnless(IO_FAULT_SHIM, "needs IO_FAULT_SHIM")
    def test_a_failed_save_says_why(self):
        # The counted calls of a save: mkostemp makes the new file, its writes,
        # fsync 1 the new file, rename, fsync 2 the directory, after the rename.
        register = clean_register(5)
        new = insertion_order(register + [Record(7, b"Ana", b"111.444.777-35", 1.0,
                                                 b"15/03/1980")])
        cases = [
            ("mkostemp", "EMFILE", "arquivos abertos demais neste processo", register),
            ("write", "ENOSPC", "não há espaço no dispositivo", register),
            ("fsync", "EIO", "erro de entrada e saída", register),
            ("rename", "EPERM", "operação não permitida", register),
            ("fsync", "EDQUOT", "cota de disco excedida", register),
            # The directory's sync after the rename: the new list is there.
            ("fsync@2", "EIO", "erro de entrada e saída", new),
        ]
        for call, error, reason, after in cases:
            with self.subTest(call=call, error=error):
                operation, _, at = call.partition("@")
                self.write("clientes.txt", encode_all(register))
                self.write("lista.csv", self.CSV)
                env = with_fault_shim(FALHA_OPERACOES=operation, FALHA_NA=at or "1",
                                      FALHA_ACAO=error)
                r = self.importa("lista.csv", env=env)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode(), "importa_clientes: clientes.txt: erro na "
                                 "gravação: " + reason + "\n")
                self.assertEqual(self.register(), after)
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])

    @unittest.skipUnless(IO_FAULT_SHIM, "needs IO_FAULT_SHIM")
    def test_a_failed_save_under_update_keeps_the_register(self):
        # One client's income changed and one client added: the changes are
        # listed only once saved, so a failed save prints none of them.
        register = clean_register(5)
        first = register[0]
        new_income = first.renda + 1
        sheet = RFC_HEADER + b"%d,%s,%s,%r,%s\r\n7,Ana,111.444.777-35,1,15/03/1980\r\n" % (
            first.codigo, first.nome, first.cpf, new_income, first.dn)
        new = update_order(register, {first.codigo: {"renda": new_income}},
                           [Record(7, b"Ana", b"111.444.777-35", 1.0, b"15/03/1980")],
                           [first.codigo, 7])
        cases = [
            ("mkostemp", "EMFILE", "arquivos abertos demais neste processo", register),
            ("write", "ENOSPC", "não há espaço no dispositivo", register),
            ("fsync", "EIO", "erro de entrada e saída", register),
            ("rename", "EPERM", "operação não permitida", register),
            ("fsync@2", "EIO", "erro de entrada e saída", new),
        ]
        for call, error, reason, after in cases:
            with self.subTest(call=call, error=error):
                operation, _, at = call.partition("@")
                self.write("clientes.txt", encode_all(register))
                self.write("lista.csv", sheet)
                env = with_fault_shim(FALHA_OPERACOES=operation, FALHA_NA=at or "1",
                                      FALHA_ACAO=error)
                r = self.importa("--atualizar", "lista.csv", env=env)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), "importa_clientes: clientes.txt: erro na "
                                 "gravação: " + reason + "\n")
                self.assertEqual(self.register(), after)
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])
        # Without a fault the same sheet gives that register.
        self.write("clientes.txt", encode_all(register))
        r = self.importa("--atualizar", "lista.csv")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.register(), new)

    @unittest.skipUnless(IO_FAULT_SHIM, "needs IO_FAULT_SHIM")
    def test_a_file_system_that_cannot_lock_lets_the_import_go_on(self):
        for error in ("ENOLCK", "EOPNOTSUPP"):
            with self.subTest(error=error):
                self.write("clientes.txt", b"")
                self.write("lista.csv", self.CSV)
                env = with_fault_shim(FALHA_SEMPRE="flock=" + error)
                r = self.importa("lista.csv", env=env)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, "1 cliente(s) incluído(s) em clientes.txt\n".encode())
                self.assertEqual([c.codigo for c in self.register()], [7])

    def test_a_link_into_a_missing_directory_ends_the_run_at_start(self):
        os.symlink("falta/clientes.txt", self.path("clientes.txt"))
        self.write("lista.csv", self.CSV)
        r = self.importa("lista.csv")
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.decode(), "importa_clientes: ./falta: não foi possível travar "
                         "o cadastro: arquivo inexistente\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_a_directory_that_cannot_be_read_ends_the_run_at_start(self):
        # Written and entered but not read, it can be neither locked nor synced
        # after the rename: the run ends before anything is read or written.
        register = encode_all(clean_register(3))
        os.chmod(self.dir, 0o755)
        self.write("lista.csv", self.CSV)
        for mode in (0o333, 0o300):
            with self.subTest(mode=oct(mode)):
                work = self.path("cadastro_%o" % mode)
                os.mkdir(work)
                with open(os.path.join(work, "clientes.txt"), "wb") as f:
                    f.write(register)
                os.chown(os.path.join(work, "clientes.txt"), NOBODY, NOBODY)
                os.chown(work, NOBODY, NOBODY)
                os.chmod(work, mode)
                before = os.stat(os.path.join(work, "clientes.txt"))
                r = self.importa(*AS_NOBODY, IMPORTA, "../lista.csv", command=[], cwd=work)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), "importa_clientes: .: não foi possível "
                                 "travar o cadastro: permissão negada\n")
                after = os.stat(os.path.join(work, "clientes.txt"))
                self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino,
                                                                      before.st_mtime_ns))
                with open(os.path.join(work, "clientes.txt"), "rb") as f:
                    self.assertEqual(f.read(), register)
                self.assertEqual(os.listdir(work), ["clientes.txt"])
                # A simulation takes no lock: it reads and reports as ever.
                r = self.importa(*AS_NOBODY, IMPORTA, "--simular", "../lista.csv", command=[],
                                 cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"1 cliente(s) seriam", r.stdout)


class SummaryOutput(Directory):
    """The status says what became of the register, whatever became of the
    summary on standard output."""

    CSV = RFC_HEADER + b"7,Ana,111.444.777-35,1,15/03/1980\r\n"
    FULL = "não há espaço no dispositivo"
    CLOSED = "a leitura do outro lado foi fechada"

    def run_into(self, output, args):
        if output == "full":
            with open("/dev/full", "wb") as full:
                return self.importa(*args, stdout=full, capture_output=False,
                                    stderr=subprocess.PIPE)
        read_end, write_end = os.pipe()
        os.close(read_end)  # the reader is gone before the first write
        try:
            return self.importa(*args, stdout=write_end, capture_output=False,
                                stderr=subprocess.PIPE)
        finally:
            os.close(write_end)

    def test_a_summary_that_cannot_be_written(self):
        register = clean_register(4)
        saved = insertion_order(register + [Record(7, b"Ana", b"111.444.777-35", 1.0,
                                                   b"15/03/1980")])
        prefix = "importa_clientes: saída padrão: erro de escrita: "
        cases = [
            # Saved: the status is the save's; the lost summary is said.
            ("full", ["lista.csv"], self.CSV, 0, saved, self.FULL + "; o cadastro foi gravado"),
            ("closed", ["lista.csv"], self.CSV, 0, saved, self.CLOSED + "; o cadastro foi gravado"),
            # Nothing saved: the summary was all the run had to give.
            ("full", ["--simular", "lista.csv"], self.CSV, 1, register, self.FULL),
            ("closed", ["--simular", "lista.csv"], self.CSV, 1, register, self.CLOSED),
            ("full", ["lista.csv"], RFC_HEADER, 1, register, self.FULL),
        ]
        for output, args, csv, status, after, reason in cases:
            with self.subTest(output=output, args=args, rows=csv.count(b"\n") - 1):
                self.write("clientes.txt", encode_all(register))
                self.write("lista.csv", csv)
                r = self.run_into(output, args)
                self.assertNotEqual(r.returncode, -signal.SIGPIPE)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stderr.decode(), prefix + reason + "\n")
                self.assertEqual(self.register(), after)
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])


def updated(base, rows, changes=None, new=()):
    """The register the oracle expects after a sheet of RFC 4180 `rows`."""
    codes = [int(line.split(b",")[0]) for line in rows]
    return update_order(base, changes or {}, new, codes)

class Update(Directory):
    """--atualizar: each case a sheet, the register the oracle expects, the
    lines printed; a refused sheet leaves the register as it was. A sheet
    that is taken names, before its counts, the register's clients it does
    not hold (kept_lines)."""

    NEW_CPF = cpf_digits("987654321").encode()
    BASE = [
        Record(1, b"Ana", b"11144477735", 1500.5, b"15/03/1980"),
        Record(2, b"Bruno", b"529.982.247-25", 1200.0, b"01/01/1970"),
        Record(5, b"BRUNO", b"39053344705", 1234567.891234567, b"02/02/1990"),
        Record(6, b"Caio", b"12345678909", 12345.678, b"03/03/1993"),
        # Damaged: a control byte, an invalid CPF and date, a NaN income.
        Record(4, b"Carla\x1b", b"123", float("nan"), b"xx"),
        # Latin-1, which a sheet shows with U+FFFD.
        Record(3, b"Jos\xe9", b"04864553207", 999.99, b"02/02/1990"),
    ]
    UNCHANGED = [b"1,Ana,111.444.777-35,1500.50,15-03-1980",
                 b"2,Bruno,52998224725,1200,01/01/1970",
                 b"5,BRUNO,39053344705,1234567.89123457,02/02/1990",
                 b"6,Caio,12345678909,12345.68,03/03/1993"]
    # Changed, added, and the register's clients the sheet holds unchanged.
    SUMMARY = "%d cliente(s) alterado(s), %d incluído(s) e %d sem alteração em clientes.txt"
    # Before the counts, for any sheet without the workbook export's base.
    NO_BASE = ("a planilha não traz a base da exportação (a coluna oculta de exporta_clientes "
               "--xlsx): mudanças e exclusões feitas no cadastro depois da exportação não podem "
               "ser vistas")

    def summary(self, r):
        """The lines printed, the one about a sheet without base checked
        before the counts and left out."""
        lines = r.stdout.decode().splitlines()
        if r.returncode == 0:
            self.assertEqual(lines[-2:-1], [self.NO_BASE])
            del lines[-2]
        return lines
    REFUSED = "importa_clientes: %d problema(s); nada foi gravado"

    CASES = [
        # (name, rows after the RFC header, changes, new records, stdout, stderr)
        ("an income", [b"1,Ana,11144477735,1750.25,15/03/1980"],
         {1: dict(renda=1750.25)}, [],
         ["código 1: renda: 1500,50 -> 1750,25", SUMMARY % (1, 0, 0)], []),
        ("a name moves after its equals", [b"1,bruno,11144477735,1500.5,15/03/1980"],
         {1: dict(nome=b"bruno")}, [],
         ['código 1: nome: "Ana" -> "bruno"', SUMMARY % (1, 0, 0)], []),
        ("a new row", [b"9,Bea,%s,10,01/01/2000" % NEW_CPF], {},
         [Record(9, b"Bea", NEW_CPF, 10.0, b"01/01/2000")],
         ['código 9: novo: "Bea"', SUMMARY % (0, 1, 0)], []),
        ("the same values in other forms", UNCHANGED, {}, [],
         ["nenhum cliente a alterar ou incluir em clientes.txt (4 sem alteração)"], []),
        ("a damaged record, its income changed",
         [b"4,Carla\x1b,123,10,xx", b"6,Caio,12345678909,12345.67,03/03/1993"],
         {4: dict(renda=10.0), 6: dict(renda=12345.67)}, [],
         ["código 4: renda: nan -> 10,00", "código 6: renda: 12345,678 -> 12345,67",
          SUMMARY % (2, 0, 0)], []),
        ("a damaged record renamed", [b"4,Carla,123,nan,xx"], {4: dict(nome=b"Carla")}, [],
         ['código 4: nome: "Carla\\x1B" -> "Carla"', SUMMARY % (1, 0, 0)], []),
        ("a changed code is a new client", [b"10,Ana,11144477735,1500.5,15/03/1980"], {},
         [Record(10, b"Ana", b"11144477735", 1500.5, b"15/03/1980")],
         ['código 10: novo: "Ana"', SUMMARY % (0, 1, 0)],
         ["lista.csv:2: aviso: CPF 11144477735 repetido"]),
        ("name and CPF of one code", [b"1,Zeca,%s,1500.5,15/03/1980" % NEW_CPF],
         {1: dict(nome=b"Zeca", cpf=NEW_CPF)}, [],
         ['código 1: nome: "Ana" -> "Zeca"',
          'código 1: CPF: "11144477735" -> "%s"' % NEW_CPF.decode(), SUMMARY % (1, 0, 0)],
         ["lista.csv:2: aviso: nome e CPF do código 1 mudaram; confira se é a mesma pessoa"]),
        # Ana leaves her CPF before Bea takes it, and takes Bruno's.
        ("repeated CPFs", [b"1,Ana,52998224725,1500.5,15/03/1980",
                           b"9,Bea,11144477735,10,01/01/2000"],
         {1: dict(cpf=b"52998224725")}, [Record(9, b"Bea", b"11144477735", 10.0, b"01/01/2000")],
         ['código 1: CPF: "11144477735" -> "52998224725"', 'código 9: novo: "Bea"',
          SUMMARY % (1, 1, 0)],
         ["lista.csv:2: aviso: CPF 52998224725 repetido"]),
        ("a bad CPF in a changed row", [b"1,Ana,111.444.777-36,1500.5,15/03/1980"], None, [],
         [], ['lista.csv:2: CPF inválido: "111.444.777-36"', REFUSED % 1]),
        ("only changed fields are validated", [b"4,Carla\x1b,123,0,31/02/2000"], None, [], [],
         ['lista.csv:2: renda inválida: "0" (deve ser um número maior que zero)',
          'lista.csv:2: data de nascimento inválida: "31/02/2000"', REFUSED % 2]),
        ("a masked CPF", [b"1,Ana,***.444.777-**,1750,15/03/1980"], None, [], [],
         ['lista.csv:2: CPF mascarado: "***.444.777-**"; exporte sem --mascara-cpf para '
          "atualizar", REFUSED % 1]),
        ("a masked CPF with a control byte", [b"1,Ana,***.444.777-**\x1b[2J,1750,15/03/1980"],
         None, [], [], ["lista.csv:2: CPF: caractere de controle no valor", REFUSED % 1]),
        ("a code twice in the sheet", [b"1,Ana,11144477735,1,15/03/1980",
                                       b"9,Bea,%s,10,01/01/2000" % NEW_CPF,
                                       b"1,Ana,11144477735,2,15/03/1980"], None, [], [],
         ["lista.csv:2: código 1 aparece em 2 linhas; cada código só pode estar numa linha",
          "lista.csv:4: código 1 aparece em 2 linhas; cada código só pode estar numa linha",
          REFUSED % 2]),
        # A changed field passes the rules of a new client's row in full:
        # a CPF that would fit once cut to the field, a name past the field,
        # a control byte.
        ("a changed CPF over 14 characters", [b"1,Ana,%s0,1500.5,15/03/1980" %
                                              masked(NEW_CPF.decode()).encode()], None, [], [],
         ['lista.csv:2: CPF inválido: "%s0"' % masked(NEW_CPF.decode()), REFUSED % 1]),
        ("a changed name over 29 bytes", [b"1,%s,11144477735,1500.5,15/03/1980" % (b"A" * 30)],
         None, [], [], ["lista.csv:2: nome com 30 bytes; o limite é 29", REFUSED % 1]),
        ("a changed name with a control byte", [b"1,Ana\x1b[2J,11144477735,1500.5,15/03/1980"],
         None, [], [], ["lista.csv:2: nome: caractere de controle no valor", REFUSED % 1]),
        ("a new code twice", [b"9,Bea,%s,10,01/01/2000" % NEW_CPF] * 2, None, [], [],
         ["lista.csv:2: código 9 aparece em 2 linhas; cada código só pode estar numa linha",
          "lista.csv:3: código 9 aparece em 2 linhas; cada código só pode estar numa linha",
          "lista.csv:3: aviso: CPF %s repetido" % NEW_CPF.decode(), REFUSED % 2]),
    ]

    def run_case(self, rows, args=()):
        self.write("lista.csv", RFC_HEADER + b"".join(r + b"\r\n" for r in rows))
        return self.importa("--atualizar", *args, "lista.csv")

    def setUp(self):
        super().setUp()
        self.base = insertion_order(self.BASE)
        self.write("clientes.txt", encode_all(self.base))

    def kept_lines(self, rows):
        """What a taken sheet of `rows` says of the register's clients it
        does not hold: how many, then each in list order, its name escaped."""
        held = {int(row.split(b",")[0]) for row in rows}
        kept = [rec for rec in self.base if rec.codigo not in held]
        shown = {b"Carla\x1b": "Carla\\x1B", b"Jos\xe9": "Jos\\xE9"}
        if not kept:
            return []
        return ["%d clientes do cadastro não estão na planilha e foram mantidos:" % len(kept)] + [
            'código %d: "%s"' % (rec.codigo, shown.get(rec.nome) or rec.nome.decode())
            for rec in kept]

    def test_table(self):
        for name, rows, changes, new, out, err in self.CASES:
            with self.subTest(name):
                self.write("clientes.txt", encode_all(self.base))
                r = self.run_case(rows)
                self.assertEqual(r.stderr.decode().splitlines(), err)
                if changes is not None:
                    out = out[:-1] + self.kept_lines(rows) + out[-1:]
                self.assertEqual(self.summary(r), out)
                want = self.base if changes is None else updated(self.base, rows, changes, new)
                self.assertEqual(r.returncode, 1 if changes is None else 0)
                self.assertEqual(self.read(), encode_all(want))
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "lista.csv"])

    def test_an_export_read_back_changes_nothing(self):
        # BASE holds a name in Latin-1 and no UTF-8: the RFC 4180 export
        # writes it as stored, and its warning names the option that reads
        # the file back.
        for dialect in ([], ["--planilha"]):
            with self.subTest(dialect=dialect):
                r = subprocess.run([EXPORTA, *dialect, "-o", "saida.csv"], cwd=self.dir,
                                   capture_output=True, timeout=20)
                self.assertEqual(r.returncode, 0, r.stderr)
                named = re.findall(r"importa_clientes (--codificacao=\S+)", r.stderr.decode())
                self.assertEqual(len(named), 0 if dialect else 1, r.stderr)
                before = os.stat(self.path("clientes.txt"))
                r = self.importa("--atualizar", *named, "saida.csv")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.summary(r), ["nenhum cliente a alterar ou incluir em "
                                 "clientes.txt (%d sem alteração)" % len(self.BASE)])
                self.assertEqual(self.read(), encode_all(self.base))
                self.assertEqual(os.stat(self.path("clientes.txt")).st_ino, before.st_ino)

    def test_the_sheet_notation_changes_nothing(self):
        self.write("lista.csv", SHEET_HEADER + "1;Ana;111.444.777-35;1.500,50;15/03/1980\r\n"
                   "3;Jos\ufffd;048.645.532-07;999,99;02/02/1990\r\n".encode())
        r = self.importa("--atualizar", "lista.csv")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.summary(r), [
            "4 clientes do cadastro não estão na planilha e foram mantidos:",
            'código 2: "Bruno"', 'código 5: "BRUNO"', 'código 6: "Caio"',
            'código 4: "Carla\\x1B"',
            "nenhum cliente a alterar ou incluir em clientes.txt (2 sem alteração)"])
        self.assertEqual(self.read(), encode_all(self.base))

    def test_simulation_lists_the_same_and_writes_nothing(self):
        rows = [b"1,Ana,11144477735,1750.25,15/03/1980", b"2,Ana,52998224725,1200,01/01/1970",
                b"9,Bea,%s,10,01/01/2000" % self.NEW_CPF, self.UNCHANGED[3]]
        changes = ["código 1: renda: 1500,50 -> 1750,25", 'código 2: nome: "Bruno" -> "Ana"',
                   'código 9: novo: "Bea"'] + self.kept_lines(rows)
        r = self.run_case(rows, ["--simular"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.summary(r), changes + [
            "2 cliente(s) seriam alterados, 1 incluídos e 1 ficariam sem alteração "
            "(simulação: nada foi gravado)"])
        self.assertEqual(self.read(), encode_all(self.base))
        r = self.run_case(rows)
        self.assertEqual(self.summary(r), changes + [self.SUMMARY % (2, 1, 1)])
        self.assertEqual(self.read(), encode_all(updated(
            self.base, rows, {1: dict(renda=1750.25), 2: dict(nome=b"Ana")},
            [Record(9, b"Bea", self.NEW_CPF, 10.0, b"01/01/2000")])))

    def test_a_cell_equal_to_the_stored_text_in_the_named_encoding_is_unchanged(self):
        # The stored bytes read in the encoding the CSV is read in: equal,
        # nothing changes. Read in another, or from UTF-8, they differ.
        cases = [
            # (stored name, file bytes of the cell, options, change listed or None)
            (b"Jos\xe9", b"Jos\xe9", ["--codificacao=windows-1252"], None),
            (b"Jos\xe9", b"Jos\xe9", ["--codificacao=iso-8859-1"], None),
            (b"Jo\xc6o", b"Jo\xc6o", ["--codificacao=cp850"], None),
            (b"Jo\xc6o", b"Jo\xc6o", ["--codificacao=windows-1252"], None),
            (b"Jo\xc6o", "João".encode("cp850"), ["--codificacao=cp850"], None),
            (b"Jo\xe3o", "João".encode("cp850"), ["--codificacao=cp850"],
             'código 1: nome: "Jo\\xE3o" -> "João"'),
            (b"Jos\xe9", "José".encode(), [], 'código 1: nome: "Jos\\xE9" -> "José"'),
        ]
        for stored, cell, args, change in cases:
            with self.subTest(stored=stored, cell=cell, args=args):
                self.write("clientes.txt", encode_all([
                    Record(1, stored, b"11144477735", 1500.5, b"15/03/1980")]))
                self.write("lista.csv", RFC_HEADER + b"1," + cell + b",11144477735,1500.5,15/03/1980\r\n")
                r = self.importa("--atualizar", "--simular", *args, "lista.csv")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode().splitlines()[0] if change else "",
                                 change or "")
                self.assertEqual(r.stdout.decode().splitlines()[-1], (
                    "1 cliente(s) seriam alterados, 0 incluídos e 0 ficariam sem alteração"
                    if change else "0 cliente(s) seriam alterados, 0 incluídos e 1 ficariam sem "
                    "alteração") + " (simulação: nada foi gravado)")

    def test_an_income_that_may_be_thousands(self):
        # "1.125" is what an earlier export wrote for 1.125: the same income.
        # A changed one is refused as ambiguous, with how to write it.
        self.write("clientes.txt", encode_all([
            Record(1, b"Ana", b"11144477735", 1.125, b"15/03/1980"),
            Record(2, b"Bia", b"52998224725", 1500.0, b"01/01/1970")]))
        before = self.read()
        r = self.run_case([b"1,Ana,11144477735,1.125,15/03/1980",
                           b"2,Bia,52998224725,1500,01/01/1970"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode().splitlines()[-1], "nenhum cliente a alterar ou incluir "
                         "em clientes.txt (2 sem alteração)")
        r = self.run_case([b"1,Ana,11144477735,1.1250,15/03/1980",
                           b"2,Bia,52998224725,1.500,01/01/1970"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines(), [
            'lista.csv:3: renda inválida: "1.500" (ambígua: o ponto seguido de três algarismos '
            'pode separar milhares, e com "," ou tabulação e este cabeçalho o ponto é decimal; '
            "escreva os milhares sem ponto, como 1500, ou a fração com outro número de casas, "
            "como 1.5 ou 1.5000)", self.REFUSED % 1])
        self.assertEqual(self.read(), before)

    def test_a_month_day_date_blocks_only_a_changed_row(self):
        # Carla's stored date reads only as month/day, as her row does: the
        # row changes nothing. Ana's date changed to one: the file is refused.
        self.write("clientes.txt", encode_all([
            Record(1, b"Ana", b"11144477735", 10.0, b"15/03/1980"),
            Record(2, b"Carla", b"52998224725", 10.0, b"03/15/1980")]))
        before = self.read()
        carla = b"2,Carla,52998224725,10,03/15/1980"
        r = self.run_case([b"1,Ana,11144477735,10,15/03/1980", carla])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        r = self.run_case([b"1,Ana,11144477735,10,03/14/1980", carla,
                           b"3,Bia,39053344705,10,12/31/1999"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines(),
                         ["lista.csv:2: " + MONTH_DAY % "03/14/1980", self.REFUSED % 1])
        self.assertEqual(self.read(), before)

    def test_half_cents_as_a_sheet_rounds_them(self):
        # A sheet rounds the shortest decimal form half away from zero:
        # 0,13 for 0.125 is the same income, and 0,12 a change that arrives.
        cases = [
            # (stored, cell in the --planilha notation, stored after)
            (0.125, "0,13", 0.125), (2.675, "2,68", 2.675), (1.005, "1,01", 1.005),
            (100.125, "100,13", 100.125), (0.125, "0,125", 0.125), (1500.5, "1.500,50", 1500.5),
            (9.995, "10,00", 9.995), (99.999, "100,00", 99.999),
            (0.125, "0,12", 0.12), (2.675, "2,67", 2.67), (1.005, "1,00", 1.0),
            (100.125, "100,12", 100.12), (0.125, "0,1250001", 0.1250001),
        ]
        for stored, cell, after in cases:
            with self.subTest(stored=stored, cell=cell):
                self.write("clientes.txt", encode_all([
                    Record(1, b"Ana", b"11144477735", stored, b"15/03/1980")]))
                self.write("lista.csv", SHEET_HEADER + (
                    "1;Ana;111.444.777-35;%s;15/03/1980\r\n" % cell).encode())
                r = self.importa("--atualizar", "lista.csv")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                out = self.summary(r)
                if after == stored:
                    self.assertEqual(out, ["nenhum cliente a alterar ou incluir em clientes.txt "
                                           "(1 sem alteração)"])
                else:
                    self.assertEqual(out[-1], self.SUMMARY % (1, 0, 0))
                self.assertEqual(bits(self.register()[0].renda), bits(after))

    def test_the_clients_the_sheet_lacks_are_named_up_to_ten(self):
        # Names that would reach the terminal raw are escaped.
        names = {k: b"Cliente %02d" % k for k in range(2, 14)}
        names[2] += b"\xe2\x80\xae"
        base = [Record(k, name, cpf_digits("%09d" % (k + 100)).encode(), 10.0, b"01/01/2000")
                for k, name in names.items()] + self.BASE[:1]
        self.write("clientes.txt", encode_all(insertion_order(base)))
        ana = b"1,Ana,11144477735,1500.5,15/03/1980"
        for args in ([], ["--simular"]):
            with self.subTest(args=args):
                r = self.run_case([ana], args)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(self.summary(r)[:-1], [
                    "12 clientes do cadastro não estão na planilha e foram mantidos:",
                    'código 2: "Cliente 02\\xE2\\x80\\xAE"',
                    *['código %d: "Cliente %02d"' % (k, k) for k in range(3, 12)], "e mais 2"])
        r = self.run_case([b"%d,%s,%s,10,01/01/2000" % (
            k, names[k], cpf_digits("%09d" % (k + 100)).encode()) for k in range(3, 14)] + [ana])
        self.assertEqual(self.summary(r), [
            "1 cliente do cadastro não está na planilha e foi mantido:",
            'código 2: "Cliente 02\\xE2\\x80\\xAE"',
            "nenhum cliente a alterar ou incluir em clientes.txt (12 sem alteração)"])

    def test_without_a_register_it_refuses_and_creates_nothing(self):
        # Run in the wrong folder, an update would make a register of the
        # sheet's rows while the real one stays as it was.
        os.remove(self.path("clientes.txt"))
        for args in ([], ["--simular"]):
            with self.subTest(args=args):
                r = self.run_case([b"9,Bea,%s,10,01/01/2000" % self.NEW_CPF], args)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode().splitlines(), [
                    "importa_clientes: não há cadastro clientes.txt em %s: --atualizar só "
                    "atualiza um cadastro que existe; rode na pasta do cadastro (nada foi "
                    "criado)" % os.path.realpath(self.dir)])
                self.assertEqual(os.listdir(self.dir), ["lista.csv"])

    def test_a_plain_import_that_creates_the_register_says_so(self):
        os.remove(self.path("clientes.txt"))
        self.write("lista.csv", RFC_HEADER + b"9,Bea,%s,10,01/01/2000\r\n" % self.NEW_CPF)
        cases = [
            (["--simular"], ["clientes.txt não existe nesta pasta: seria criado, um cadastro novo",
                             "1 cliente(s) seriam incluídos (simulação: nada foi gravado)"]),
            ([], ["clientes.txt não existia nesta pasta: foi criado, um cadastro novo",
                  "1 cliente(s) incluído(s) em clientes.txt"]),
        ]
        for args, out in cases:
            r = self.importa(*args, "lista.csv")
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(r.stdout.decode().splitlines(), out)
        self.write("lista.csv", RFC_HEADER + b"1,Ana,11144477735,1,15/03/1980\r\n")
        r = self.importa("--atualizar", "lista.csv")
        self.assertEqual(r.stdout.decode().splitlines()[-1], self.SUMMARY % (0, 1, 0))

    def test_a_code_held_by_two_records_is_not_updated(self):
        twice = self.base + [Record(2, b"Bruno", b"39053344705", 1.0, b"01/01/2000")]
        self.write("clientes.txt", encode_all(twice))
        r = self.run_case([b"2,Bruno,52998224725,1300,01/01/1970"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "lista.csv:2: código 2 pertence a mais de um cliente do cadastro; não se sabe qual "
            "atualizar", self.REFUSED % 1])
        self.assertEqual(self.read(), encode_all(twice))

    def test_without_the_option_a_known_code_is_refused(self):
        self.write("lista.csv", RFC_HEADER + b"1,Ana,11144477735,1750.25,15/03/1980\r\n")
        r = self.importa("lista.csv")
        self.assertEqual(r.returncode, 1)
        self.assertIn("lista.csv:2: código 1 já existe".encode(), r.stderr)


class UpdateAtSize(Directory):
    """--atualizar of a 100,000-row sheet on a register of a million clients:
    the code table past any small size, rows far into the list, and the
    clients the sheet lacks counted in the hundreds of thousands. The
    untouched clients' CPFs are eleven digits that are no valid CPF: an
    untouched field is never validated."""

    CLIENTS = 1_000_000
    LAYOUT = struct.Struct("<i30s15sd11s4s")  # the oracle's record image

    @staticmethod
    def income(code):
        return 1000.0 + code % 1000 / 4

    def image(self, code, name=None, renda=None):
        return self.LAYOUT.pack(code, name or b"Cliente %07d" % code, b"%011d" % code,
                                renda or self.income(code), b"01/01/1980", b"")

    def test_a_hundred_thousand_rows_on_a_million_clients(self):
        self.write("clientes.txt", b"".join([self.image(k) for k in range(1, self.CLIENTS + 1)]))
        # Every tenth client; one row in a hundred a new income, one in a
        # thousand a new name that keeps its place; ten new clients.
        rows, images, changes = [], {}, []
        for code in range(10, self.CLIENTS - 99, 10):
            name, renda = b"Cliente %07d" % code, self.income(code)
            if code % 1000 == 0:
                renda += 1
                changes.append("código %d: renda: %s -> %s" % (
                    code, ("%.2f" % self.income(code)).replace(".", ","),
                    ("%.2f" % renda).replace(".", ",")))
                images[code] = self.image(code, renda=renda)
            elif code % 10000 == 5000:
                name += b" B"
                changes.append('código %d: nome: "Cliente %07d" -> "%s"' % (
                    code, code, name.decode()))
                images[code] = self.image(code, name=name)
            rows.append(b"%d,%s,%011d,%r,01/01/1980" % (code, name, code, renda))
        new = [self.LAYOUT.pack(self.CLIENTS + k, b"ZZ Nova %02d" % k,
                                cpf_digits("9%08d" % k).encode(), 10.0, b"01/01/2000", b"")
               for k in range(1, 11)]
        rows += [b"%d,ZZ Nova %02d,%s,10,01/01/2000" % (
            self.CLIENTS + k, k, cpf_digits("9%08d" % k).encode()) for k in range(1, 11)]
        self.assertEqual(len(rows), 100_000)
        self.write("lista.csv", RFC_HEADER + b"\r\n".join(rows) + b"\r\n")
        r = self.importa("--atualizar", "lista.csv", timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        out = r.stdout.decode().splitlines()
        kept = self.CLIENTS - (len(rows) - 10)
        self.assertEqual(out[-2], Update.NO_BASE)
        del out[-2]
        self.assertEqual(out, changes + ['código %d: novo: "ZZ Nova %02d"' % (self.CLIENTS + k, k)
                                         for k in range(1, 11)] + [
            "%d clientes do cadastro não estão na planilha e foram mantidos:" % kept,
            *['código %d: "Cliente %07d"' % (k, k) for k in (1, 2, 3, 4, 5, 6, 7, 8, 9, 11)],
            "e mais %d" % (kept - 10),
            self.SUMMARY % (len(changes), 10, len(rows) - 10 - len(changes))])
        want = b"".join([images.get(k) or self.image(k) for k in range(1, self.CLIENTS + 1)])
        self.assertTrue(self.read() == want + b"".join(new))

    SUMMARY = Update.SUMMARY


class Usage(Directory):
    def test_misuse(self):
        for args in ([], ["a.csv", "b.csv"], ["-x", "a.csv"], ["--simular"], ["--ajuda"],
                     ["--codificacao=utf-16", "a.csv"], ["--codificacao=", "a.csv"],
                     ["a.csv", "--codificacao"], ["--codificacao=cp850", "--codificacao=cp850", "a.csv"]):
            with self.subTest(args=args):
                r = self.importa(*args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"Uso: importa_clientes", r.stderr)
        self.assertEqual(os.listdir(self.dir), [])

    def test_an_unknown_encoding_names_those_it_reads(self):
        r = self.importa("--codificacao=ebcdic", "a.csv")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         "importa_clientes: codificação desconhecida (use windows-1252 ou cp1252, "
                         "iso-8859-1 ou latin1, iso-8859-15 ou latin9, cp850 ou ibm850): ebcdic")

    def test_an_encoding_is_for_a_csv_only(self):
        with zipfile.ZipFile(self.path("lista.xlsx"), "w") as z:
            z.writestr("[Content_Types].xml", "<Types/>")
        r = self.importa("--codificacao=windows-1252", "lista.xlsx")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "lista.xlsx: --codificacao vale só para um CSV: uma pasta de trabalho .xlsx ou .ods "
            "guarda o texto em UTF-8", "importa_clientes: 1 problema(s); nada foi gravado"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["lista.xlsx"])

    def test_help(self):
        r = self.importa("--help")
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(
            b"Uso: importa_clientes [--simular] [--atualizar] [--codificacao=NOME] ARQUIVO\n"))

    def test_missing_csv(self):
        r = self.importa("nao_existe.csv")
        self.assertEqual(r.returncode, 1)
        self.assertIn("não foi possível abrir".encode(), r.stderr)
        r = self.importa("--", "--simular")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
