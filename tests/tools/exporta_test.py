"""exporta_clientes against an independent decode of the record images.

Both dialects are parsed back with the csv module (with the dialect's
separator) and compared with the records the test oracle decodes: every
field, every income bit for bit. RFC 4180 text is compared as bytes (latin-1
maps each byte to one character); the spreadsheet dialect is read as UTF-8.

Environment: EXPORTA_CLIENTES, CAD_CLIENT (binaries), GERA_EXEMPLO (script);
IO_FAULT_SHIM (the fault tests' library that makes one call fail).
"""

import csv
import io
import math
import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
from oracle import IMAGE_SIZE, Record, decode_file, encode, encode_all  # noqa: E402

EXPORTA = os.environ["EXPORTA_CLIENTES"]
CAD_CLIENT = os.environ["CAD_CLIENT"]
GERA_EXEMPLO = os.environ["GERA_EXEMPLO"]
IO_FAULT_SHIM = os.environ.get("IO_FAULT_SHIM")
RFC_HEADER = ["codigo", "nome", "CPF", "renda", "dn"]
SHEET_HEADER = ["Código", "Nome", "CPF", "Renda", "Data de nascimento"]
BOM = b"\xef\xbb\xbf"
FORMULA_STARTS = "=+-@\t\r'"
# Where the -o export writes before its rename: "." + name + this + suffix.
LEFTOVER_MARK = ".cad_client-novo."


def rec(codigo=1, nome=b"Ana", cpf=b"111.444.777-35", renda=1.0, dn=b"01/01/2000"):
    return Record(codigo, nome, cpf, renda, dn)


def raw(nome=b"\0" * 30, cpf=b"\0" * 15, dn=b"\0" * 11, renda=b"\0" * 8, codigo=b"\1\0\0\0"):
    data = codigo + nome + cpf + renda + dn + b"\xAA" * 4
    assert len(data) == IMAGE_SIZE
    return data


def bits(x):
    return struct.pack("<d", x)


def exporta(args, cwd, timeout=10, **kwargs):
    return subprocess.run([EXPORTA, *args], cwd=cwd, capture_output=True, timeout=timeout,
                          **kwargs)


def parse_rfc(out):
    """Rows of an RFC 4180 export, texts as bytes."""
    rows = list(csv.reader(io.StringIO(out.decode("latin-1"), newline="")))
    return rows[0], [[c.encode("latin-1") for c in row] for row in rows[1:]]


def parse_sheet(out):
    """Rows of a spreadsheet export, the one ' that guards a formula taken off."""
    assert out.startswith(BOM)
    rows = list(csv.reader(io.StringIO(out[3:].decode("utf-8"), newline=""), delimiter=";"))
    unguard = [c[1:] if c.startswith("'") else c for row in rows[1:] for c in row]
    width = len(rows[0])
    body = [unguard[k : k + width] for k in range(0, len(unguard), width)]
    return rows[0], body


def sheet_cpf(cpf):
    if len(cpf) == 11 and cpf.isdigit():
        return b"%s.%s.%s-%s" % (cpf[:3], cpf[3:6], cpf[6:9], cpf[9:])
    return cpf


def as_utf8(text):
    # What the spreadsheet dialect writes for stored bytes: invalid UTF-8 as
    # U+FFFD, one for each maximal invalid part.
    return text.decode("utf-8", "replace").encode()


def income_from_sheet(text):
    assert "e" not in text.lower() or text.lower() in ("inf", "-inf", "nan", "-nan"), text
    return float(text.replace(",", "."))


def same_income(got, expected):
    """The same double, bit for bit (any NaN for a NaN)."""
    if math.isnan(expected):
        return math.isnan(got)
    return bits(got) == bits(expected)


class Directory(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="exporta_")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, data, name="clientes.txt"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def check_rfc(self, out, records):
        # RFC 4180: every record, the last included, ends with CRLF, and
        # outside quoted fields there is no other CR or LF.
        self.assertTrue(out.startswith(b"codigo,nome,CPF,renda,dn\r\n"))
        self.assertTrue(out.endswith(b"\r\n"))
        bare = b"".join(out.split(b'"')[0::2])
        self.assertEqual(bare.count(b"\n"), len(records) + 1)
        self.assertEqual(bare.count(b"\r"), len(records) + 1)
        header, rows = parse_rfc(out)
        self.assertEqual(header, RFC_HEADER)
        self.assertEqual(len(rows), len(records))
        for row, r in zip(rows, records):
            self.assertEqual(row[0], b"%d" % r.codigo)
            self.assertEqual(row[1:3] + row[4:], [r.nome, r.cpf, r.dn])
            self.assertTrue(same_income(float(row[3].decode()), r.renda), (row[3], r.renda))

    def check_sheet(self, out, records):
        self.assertTrue(out.startswith(BOM + "Código;Nome;CPF;Renda;Data de nascimento\r\n".encode()))
        self.assertTrue(out.endswith(b"\r\n"))
        self.assertNotIn(b"sep=", out)
        header, rows = parse_sheet(out)
        self.assertEqual(header, SHEET_HEADER)
        self.assertEqual(len(rows), len(records))
        for row, r in zip(rows, records):
            fields = [f.encode() for f in row]
            self.assertEqual(fields[0], b"%d" % r.codigo)
            self.assertEqual(fields[1], as_utf8(r.nome))
            self.assertEqual(fields[2], as_utf8(sheet_cpf(r.cpf)))
            self.assertEqual(fields[4], as_utf8(r.dn))
            self.assertNotIn(".", row[3], "no thousands mark, no decimal point")
            self.assertTrue(same_income(income_from_sheet(row[3]), r.renda), (row[3], r.renda))


class SampleRegister(Directory):
    def setUp(self):
        super().setUp()
        r = subprocess.run([sys.executable, GERA_EXEMPLO], cwd=self.dir, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.path = os.path.join(self.dir, "clientes.txt")
        with open(self.path, "rb") as f:
            self.data = f.read()
        self.records = decode_file(self.data)

    def test_both_dialects_in_file_order(self):
        for args in ([], [self.path], ["--", self.path]):
            with self.subTest(args=args):
                r = exporta(args, self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.check_rfc(r.stdout, self.records)
        self.assertIn(b'"Souza, Maria"', r.stdout)
        self.assertIn(b'"Pedro ""Pedr\xc3\xa3o"" Melo"', r.stdout)
        r = exporta(["--planilha"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        self.check_sheet(r.stdout, self.records)
        # An unmasked 11-digit CPF stays text with its leading zero.
        self.assertIn(";390.533.447-05;", r.stdout.decode())

    def test_only_reads_the_register(self):
        os.chmod(self.path, 0o400)
        before = os.stat(self.path)
        for args in ([], ["--planilha"], ["--codigo", "17"], ["--mascara-cpf"]):
            r = exporta(args, self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
        after = os.stat(self.path)
        self.assertEqual((before.st_mtime_ns, before.st_ino, before.st_mode),
                         (after.st_mtime_ns, after.st_ino, after.st_mode))
        self.assertEqual(os.listdir(self.dir), ["clientes.txt"])

    def test_exports_while_the_program_runs(self):
        # cad_client holds the register for its whole run; the export must
        # neither wait for it nor disturb it.
        program = subprocess.Popen([CAD_CLIENT], cwd=self.dir, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(program.kill)
        program.stdin.write(b"5")
        program.stdin.flush()
        out = b""
        while not out.endswith(b"continuar\t"):
            block = os.read(program.stdout.fileno(), 65536)
            self.assertTrue(block, out)
            out += block
        r = exporta([], self.dir, timeout=5)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_rfc(r.stdout, self.records)
        program.communicate(b"x6xx", timeout=10)
        self.assertEqual(program.returncode, 0)


class Incomes(Directory):
    # Values the report's %g form would change, and the extremes.
    VALUES = [99999.99, 12345.678, 1234567.0, 0.1, 1e-300, 1.7976931348623157e308, 5e-324,
              1000000.0, 1500.5, 0.30000000000000004, 123456789.125]

    def test_every_income_reads_back_bit_for_bit(self):
        records = [rec(k + 1, renda=v) for k, v in enumerate(self.VALUES)]
        self.write(encode_all(records))
        rfc = exporta([], self.dir)
        self.check_rfc(rfc.stdout, records)
        sheet = exporta(["--planilha"], self.dir)
        self.check_sheet(sheet.stdout, records)
        rfc_texts = [row[3] for row in parse_rfc(rfc.stdout)[1]]
        sheet_texts = [row[3] for row in parse_sheet(sheet.stdout)[1]]
        self.assertEqual(rfc_texts[:4], [b"99999.99", b"12345.678", b"1234567", b"0.1"])
        self.assertEqual(sheet_texts[:4], ["99999,99", "12345,678", "1234567", "0,1"])
        self.assertEqual(sheet_texts[7], "1000000")
        self.assertTrue(sheet_texts[5].startswith("17976931348623157") and len(sheet_texts[5]) == 309)

    def test_damaged_incomes_pass_as_they_are(self):
        values = [0.0, -0.0, -1.5, math.inf, -math.inf, math.nan]
        records = [rec(k + 1, renda=v) for k, v in enumerate(values)]
        self.write(encode_all(records))
        rfc = [row[3] for row in parse_rfc(exporta([], self.dir).stdout)[1]]
        self.assertEqual(rfc, [b"0", b"-0", b"-1.5", b"inf", b"-inf", b"nan"])
        # In the spreadsheet a leading '-' is guarded like any formula start.
        out = exporta(["--planilha"], self.dir).stdout.decode("utf-8-sig")
        cells = [line.split(";")[3] for line in out.split("\r\n")[1:-1]]
        self.assertEqual(cells, ["0", "'-0", "\"'-1,5\"", "inf", "'-inf", "nan"])


class SheetCells(Directory):
    def test_formula_starts_are_guarded_only_in_the_sheet(self):
        names = [c.encode() + b"x" for c in FORMULA_STARTS] + [
            b'=HIPERLINK("http://x";"y")', b"a=b", b" =x", b"''", b""]
        records = [rec(k + 1, nome=n) for k, n in enumerate(names)]
        self.write(encode_all(records))
        self.check_rfc(exporta([], self.dir).stdout, records)
        out = exporta(["--planilha"], self.dir).stdout
        self.check_sheet(out, records)
        rows = list(csv.reader(io.StringIO(out[3:].decode(), newline=""), delimiter=";"))[1:]
        guarded = [row[1] for row in rows]
        self.assertEqual(guarded[:len(FORMULA_STARTS)],
                         ["'" + c + "x" for c in FORMULA_STARTS])
        self.assertEqual(guarded[len(FORMULA_STARTS):],
                         ["'=HIPERLINK(\"http://x\";\"y\")", "a=b", " =x", "'''", ""])

    def test_separator_quote_and_line_ends_are_quoted(self):
        # ',' and tab too, so a text import splitting on all three of ';', ','
        # and tab finds five columns: a decimal income is quoted, a whole one
        # is not.
        names = [b"a;b", b'"', b"linha\nnova", b"cr\rx", b"Souza, Maria", b"a\tb"]
        incomes = [1.0, 2.0, 3.0, 4.0, 1500.5, 1500.0]
        self.write(encode_all(rec(k + 1, nome=n, renda=r)
                              for k, (n, r) in enumerate(zip(names, incomes))))
        lines = exporta(["--planilha"], self.dir).stdout[3:].split(b"\r\n")
        self.assertIn(b'1;"a;b";', lines[1])
        self.assertIn(b'2;"""";', lines[2])
        self.assertEqual(lines[-3], b'5;"Souza, Maria";111.444.777-35;"1500,5";01/01/2000')
        self.assertEqual(lines[-2], b'6;"a\tb";111.444.777-35;1500;01/01/2000')

    def test_cpf_as_text_or_as_stored(self):
        cpfs = [b"01234567890", b"111.444.777-35", b"1234567890", b"123456789012", b"abc", b""]
        records = [rec(k + 1, cpf=c) for k, c in enumerate(cpfs)]
        self.write(encode_all(records))
        self.check_sheet(exporta(["--planilha"], self.dir).stdout, records)
        self.check_rfc(exporta([], self.dir).stdout, records)

    ALONE = ("exporta_clientes: aviso: %d cliente(s) com texto que não é UTF-8 válido, escrito "
             "como está gravado; para ler o arquivo de volta: importa_clientes "
             "--codificacao=iso-8859-1 (ou a codificação em que o texto foi digitado, como cp850 "
             "ou windows-1252)\n")
    MIXED = ("exporta_clientes: aviso: %d cliente(s) com texto que não é UTF-8 válido, escrito "
             "como está gravado, ao lado de texto em UTF-8: nenhuma --codificacao lê este arquivo "
             "de volta, e importa_clientes recusa um CSV que mistura as duas codificações; "
             "exporte com --xlsx (ou --planilha), que escreve esses bytes como U+FFFD\n")

    def test_the_warning_names_how_the_file_reads_back(self):
        # Bytes that are not UTF-8 alone: the option that reads them back.
        # Beside a character of UTF-8 anywhere in what is written (another
        # client, the same field, the CPF), none does.
        cases = [
            ("Latin-1 alone", [rec(1, nome=b"Jos\xe9"), rec(2, nome=b"Ana")], [], self.ALONE % 1),
            ("two fields", [rec(1, nome=b"Jos\xe9", dn=b"\xe9")], [], self.ALONE % 1),
            ("beside a UTF-8 name", [rec(1, nome=b"Jos\xe9"), rec(2, nome="José".encode())], [],
             self.MIXED % 1),
            ("the UTF-8 name first", [rec(2, nome="José".encode()), rec(1, nome=b"Jos\xe9")], [],
             self.MIXED % 1),
            ("in one field", [rec(1, nome="José".encode() + b"\xe9")], [], self.MIXED % 1),
            ("in the CPF", [rec(1, nome=b"Jos\xe9"), rec(2, cpf="111É444".encode())], [],
             self.MIXED % 1),
            ("the UTF-8 client not exported", [rec(1, nome=b"Jos\xe9"), rec(2, nome="José".encode())],
             ["--codigo", "1"], self.ALONE % 1),
            ("UTF-8 alone", [rec(2, nome="José".encode())], [], ""),
        ]
        for label, records, args, warning in cases:
            with self.subTest(label):
                self.write(encode_all(records))
                r = exporta(args, self.dir)
                self.assertEqual((r.returncode, r.stderr.decode()), (0, warning))

    def test_invalid_utf8_is_replaced_and_counted(self):
        records = [rec(1, nome=b"Jos\xe9"), rec(2, nome="José".encode()),
                   rec(3, nome=b"\xff\xfe", dn=b"\x80"), rec(4, cpf=b"\xc3")]
        self.write(encode_all(records))
        rfc = exporta([], self.dir)
        # Bytes as stored, with a warning: beside UTF-8 no encoding reads them.
        self.assertEqual(rfc.stderr.decode(), self.MIXED % 3)
        self.check_rfc(rfc.stdout, records)
        sheet = exporta(["--planilha"], self.dir)
        self.assertEqual(sheet.returncode, 0)
        rows = parse_sheet(sheet.stdout)[1]
        self.assertEqual([r[1] for r in rows], ["Jos\ufffd", "José", "\ufffd\ufffd", "Ana"])
        self.assertEqual(rows[2][4], "\ufffd")
        self.assertEqual(rows[3][2], "\ufffd")
        self.assertIn("aviso: 3 cliente(s)".encode(), sheet.stderr)
        self.assertIn(b"U+FFFD", sheet.stderr)


class MaskAndCodes(Directory):
    RECORDS = [rec(5, b"Ana", b"111.444.777-35"), rec(7, b"Bia", b"52998224725"),
               rec(5, b"Caio", b"39053344705"), rec(-3, b"Dano", b"123"),
               rec(2147483647, b"Max", b"")]

    def setUp(self):
        super().setUp()
        self.write(encode_all(self.RECORDS))

    def test_masked_cpf_in_both_dialects(self):
        for args, parse in (([], parse_rfc), (["--planilha"], parse_sheet)):
            r = exporta(args + ["--mascara-cpf"], self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            cpfs = [row[2] if isinstance(row[2], str) else row[2].decode() for row in parse(r.stdout)[1]]
            self.assertEqual(cpfs, ["***.444.777-**", "***.982.247-**", "***.533.447-**", "***", ""])

    def test_only_the_codes_asked_for(self):
        cases = [
            (["--codigo", "7"], [1]),
            (["--codigo", "5"], [0, 2]),             # every record holding it
            (["--codigo", "7", "--codigo", "5"], [0, 1, 2]),  # file order
            (["--codigo", "+7", "--codigo", "7"], [1]),
            (["--codigo", "-3"], [3]),
            (["--codigo", "2147483647"], [4]),
        ]
        for args, indexes in cases:
            for dialect in ([], ["--planilha"]):
                with self.subTest(args=args, dialect=dialect):
                    r = exporta(dialect + args, self.dir)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    chosen = [self.RECORDS[k] for k in indexes]
                    if dialect:
                        self.check_sheet(r.stdout, chosen)
                    else:
                        self.check_rfc(r.stdout, chosen)

    def test_unknown_code_is_an_error_naming_it(self):
        for args in (["--codigo", "8"], ["--codigo", "5", "--codigo", "8"]):
            for out in (None, "saida.csv"):
                with self.subTest(args=args, out=out):
                    extra = ["-o", out] if out else []
                    r = exporta(args + extra, self.dir)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, b"")
                    self.assertIn("código 8 não encontrado".encode(), r.stderr)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt"])

    def test_bad_code_values_are_misuse(self):
        for value in ("abc", "", "1.5", "2147483648", "-2147483649", "+-1", " 7", "7x"):
            with self.subTest(value=value):
                r = exporta(["--codigo", value], self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
        self.assertEqual(exporta(["--codigo"], self.dir).returncode, 2)


class OutputFile(Directory):
    def setUp(self):
        super().setUp()
        self.records = [rec(k, b"Cliente %d" % k, renda=k + 0.25) for k in range(1, 40)]
        self.register = self.write(encode_all(self.records))

    def run_with_umask(self, args, umask=0o022, **kwargs):
        def child():
            os.umask(umask)
        return exporta(args, self.dir, preexec_fn=child, **kwargs)

    def test_writes_0600_whatever_the_umask(self):
        for umask in (0o022, 0o000):
            for dialect in ([], ["--planilha"]):
                with self.subTest(umask=umask, dialect=dialect):
                    out = os.path.join(self.dir, "saida.csv")
                    if os.path.exists(out):
                        os.chmod(out, 0o644)  # an existing file does not pass its mode on
                    r = self.run_with_umask(dialect + ["-o", "saida.csv"], umask)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stdout, b"")
                    self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o600)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), exporta(dialect, self.dir).stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "saida.csv"])

    def test_refuses_the_register_itself(self):
        other = os.path.join(self.dir, "outro")
        os.mkdir(other)
        os.symlink("clientes.txt", os.path.join(self.dir, "ligacao.csv"))
        os.link(self.register, os.path.join(self.dir, "mesmo_inode.csv"))
        for target in ("clientes.txt", "./clientes.txt", "ligacao.csv", "mesmo_inode.csv",
                       os.path.join(other, "clientes.txt")):
            with self.subTest(target=target):
                r = exporta(["-o", target], self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"exporta_clientes", r.stderr)
                self.assertEqual(decode_file(open(self.register, "rb").read()), self.records)
        self.assertEqual(os.listdir(other), [])

    def test_removes_a_leftover_of_a_killed_export_only(self):
        mine = os.path.join(self.dir, ".saida.csv" + LEFTOVER_MARK + "Ab12Cd")
        others = [".clientes.txt" + LEFTOVER_MARK + "Ab12Cd",  # the register's, not ours
                  ".outra.csv" + LEFTOVER_MARK + "Ab12Cd",
                  ".saida.csv" + LEFTOVER_MARK + "curto"]
        for name in [mine] + others:
            self.write(b"dados pessoais", name=os.path.basename(name))
        r = exporta(["-o", "saida.csv"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["clientes.txt", "saida.csv"] + others))

    def test_a_size_limit_fails_the_export_and_leaves_the_file(self):
        self.write(b"anterior", name="saida.csv")

        def child():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
        r = exporta(["-o", "saida.csv"], self.dir, preexec_fn=child)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"erro de escrita", r.stderr)
        with open(os.path.join(self.dir, "saida.csv"), "rb") as f:
            self.assertEqual(f.read(), b"anterior")
        self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "saida.csv"])

    def test_follows_a_link_to_the_file_it_replaces(self):
        os.mkdir(os.path.join(self.dir, "d"))
        os.symlink("d/real.csv", os.path.join(self.dir, "link.csv"))
        r = exporta(["-o", "link.csv"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.islink(os.path.join(self.dir, "link.csv")))
        self.assertEqual(os.listdir(os.path.join(self.dir, "d")), ["real.csv"])

    def test_unwritable_places(self):
        r = exporta(["-o", "nao/existe.csv"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "exporta_clientes: nao: não foi possível abrir o "
                         "diretório da saída: arquivo inexistente\n")
        self.assertEqual(exporta(["-o"], self.dir).returncode, 2)
        self.assertEqual(exporta(["-o", ""], self.dir).returncode, 2)

    def test_refuses_an_output_that_is_no_regular_file(self):
        os.mkdir(os.path.join(self.dir, "dir.csv"))
        os.mkfifo(os.path.join(self.dir, "fila.csv"))
        os.symlink("fila.csv", os.path.join(self.dir, "ligacao.csv"))
        cases = [("dir.csv", "é um diretório"), ("fila.csv", "não é um arquivo comum"),
                 ("ligacao.csv", "não é um arquivo comum"), ("/dev/null", "não é um arquivo comum")]
        for target, reason in cases:
            with self.subTest(target=target):
                r = exporta(["-o", target], self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(),
                                 "exporta_clientes: %s: a saída %s\n" % (target, reason))
        self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(self.dir, "fila.csv")).st_mode))
        self.assertEqual(os.listdir(os.path.join(self.dir, "dir.csv")), [])
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["clientes.txt", "dir.csv", "fila.csv", "ligacao.csv"])

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_a_directory_that_cannot_be_read_is_refused_before_writing(self):
        # Its sync after the rename would fail: the export would be in place
        # and reported failed.
        os.chmod(self.dir, 0o755)
        os.chmod(self.register, 0o644)
        for mode in (0o333, 0o300):
            with self.subTest(mode=oct(mode)):
                out = os.path.join(self.dir, "saida_%o" % mode)
                os.mkdir(out)
                with open(os.path.join(out, "saida.csv"), "wb") as f:
                    f.write(b"anterior")
                os.chown(os.path.join(out, "saida.csv"), 65534, 65534)
                os.chown(out, 65534, 65534)
                os.chmod(out, mode)
                r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", EXPORTA, "-o", "%s/saida.csv" % out,
                                    self.register], capture_output=True, timeout=10)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), "exporta_clientes: %s: não foi possível "
                                 "abrir o diretório da saída: permissão negada\n" % out)
                self.assertEqual(os.listdir(out), ["saida.csv"])
                with open(os.path.join(out, "saida.csv"), "rb") as f:
                    self.assertEqual(f.read(), b"anterior")


def with_fault_shim(**settings):
    """The environment of a run with the fault shim preloaded (a sanitized
    build's runtime told not to check the library order)."""
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return dict(os.environ, LD_PRELOAD=IO_FAULT_SHIM, ASAN_OPTIONS=asan, **settings)


@unittest.skipUnless(IO_FAULT_SHIM, "needs IO_FAULT_SHIM")
class FailuresMidExport(Directory):
    # Big enough for several blocks of rows (256 KiB each) and of the
    # register's reads, so that each failure falls in the middle.
    CLIENTS = 20000

    def setUp(self):
        super().setUp()
        self.write(encode_all([rec(k, b"Cliente numero %d" % k, renda=k + 0.25)
                               for k in range(1, self.CLIENTS + 1)]))
        whole = exporta([], self.dir)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.whole = whole.stdout

    def test_each_failure_leaves_the_former_file_or_the_whole_new_one(self):
        # (calls counted, the failing one, error, message, what saida.csv
        # then holds). The counted calls of -o: the new file's writes; fsync
        # 1 the new file, rename, fsync 2 the directory; the register's
        # reads, cut to 7200 bytes each.
        cases = [
            ("write", 2, "ENOSPC", "erro de escrita: não há espaço no dispositivo", b"anterior"),
            ("read", 3, "EIO", "erro de leitura: erro de entrada e saída", b"anterior"),
            ("fsync", 1, "EIO", "erro de gravação: erro de entrada e saída", b"anterior"),
            ("rename", 1, "EPERM", "erro de gravação: operação não permitida", b"anterior"),
            # After the rename: the whole export is there, but a crash may
            # still bring the former file back.
            ("fsync", 2, "EIO", "erro de gravação: erro de entrada e saída", self.whole),
        ]
        for operation, at, error, reason, after in cases:
            with self.subTest(call="%s@%d" % (operation, at), error=error):
                self.write(b"anterior", name="saida.csv")
                env = with_fault_shim(FALHA_OPERACOES=operation, FALHA_NA=str(at),
                                      FALHA_ACAO=error, FALHA_LEITURA="7200")
                r = exporta(["-o", "saida.csv"], self.dir, env=env)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                where = "saida.csv" if operation != "read" else "clientes.txt"
                self.assertEqual(r.stderr.decode(), "exporta_clientes: %s: %s\n" % (where, reason))
                with open(os.path.join(self.dir, "saida.csv"), "rb") as f:
                    self.assertEqual(f.read(), after)
                self.assertEqual(sorted(os.listdir(self.dir)), ["clientes.txt", "saida.csv"])

    def test_a_read_error_into_standard_output_stops_at_a_row(self):
        # What went out cannot be taken back; it ends with a whole row, and
        # the status says the export failed. The 150th read of 7200 bytes is
        # three quarters into the register, past the first blocks of rows.
        env = with_fault_shim(FALHA_OPERACOES="read", FALHA_NA="150", FALHA_ACAO="EIO",
                              FALHA_LEITURA="7200")
        r = exporta([], self.dir, env=env)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "exporta_clientes: clientes.txt: erro de leitura: "
                         "erro de entrada e saída\n")
        self.assertTrue(self.whole.startswith(r.stdout))
        self.assertLess(len(self.whole) // 2, len(r.stdout))
        self.assertLess(len(r.stdout), len(self.whole))
        self.assertTrue(r.stdout.endswith(b"\r\n"))


class DamagedFiles(Directory):
    CASES = {
        "empty": b"",
        "one_byte": b"\x01",
        "short_image": b"\x01" * 71,
        "one_byte_more": encode(rec()) + b"\x7f",
        "three_images_and_a_tail": encode_all([rec(1), rec(2), rec(3)]) + b"\x00" * 50,
        "all_0xff": b"\xff" * 72 * 2,
        "texts_without_terminator": raw(nome=b"N" * 30, cpf=b"1" * 15, dn=b"D" * 11),
        "negative_and_repeated_codes":
            encode_all([rec(-5), rec(-5), rec(0), rec(-2147483648), rec(2147483647)]),
        "separators_in_texts": encode_all(
            [rec(nome=n) for n in (b"a,b", b'"', b'a""b', b"linha\nnova", b"cr\rx",
                                   b"crlf\r\n", b" espaco ", b"", b"\t", b"\xff\xfe")]
            + [rec(cpf=b"1,2", dn=b'"x"')]),
        "garbage_after_terminators": raw(nome=b"Ana\0\x01,\"\n" + b"\xff" * 22,
                                         cpf=b"1\0" + b"," * 13, dn=b"d\0" + b"\n" * 9),
    }

    def test_table_of_files(self):
        for name, data in self.CASES.items():
            with self.subTest(case=name):
                self.write(data)
                r = exporta([], self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.check_rfc(r.stdout, decode_file(data))
                r = exporta(["--planilha"], self.dir)
                self.assertEqual(r.returncode, 0)
                self.check_sheet(r.stdout, decode_file(data))

    def test_large_register(self):
        records = [rec(k, b"Cliente %d, \"x\"" % k, renda=k / 7) for k in range(5000)]
        self.write(encode_all(records))
        self.check_rfc(exporta([], self.dir).stdout, records)
        self.check_sheet(exporta(["--planilha"], self.dir).stdout, records)


class Errors(Directory):
    def check_failure(self, args, status=1):
        r = exporta(args, self.dir)
        self.assertEqual(r.returncode, status, r)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"exporta_clientes", r.stderr)

    def test_missing_or_irregular_register(self):
        self.check_failure([])
        self.check_failure(["nao_existe.txt"])
        self.check_failure(["--", "--help"])
        os.mkdir(os.path.join(self.dir, "diretorio"))
        self.check_failure(["diretorio"])
        os.mkfifo(os.path.join(self.dir, "fila"))
        self.check_failure(["fila"])  # never waits for a writer
        self.check_failure(["/dev/null"])

    def test_misuse(self):
        self.write(encode(rec()))
        for args in (["clientes.txt", "outro"], ["-x"], ["--ajuda"], ["--planilha=sim"]):
            with self.subTest(args=args):
                self.check_failure(args, status=2)

    def test_help(self):
        r = exporta(["--help"], self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Uso: exporta_clientes "))
        for option in (b"--planilha", b"--xlsx", b"--mascara-cpf", b"--codigo", b"-o"):
            self.assertIn(option, r.stdout)
        self.assertEqual(r.stderr, b"")

    def test_a_closed_pipe_ends_it_by_sigpipe(self):
        self.write(encode(rec()))
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            r = subprocess.run([EXPORTA], cwd=self.dir, stdout=write_end, stderr=subprocess.PIPE,
                               timeout=10)
        finally:
            os.close(write_end)
        self.assertEqual((r.returncode, r.stderr), (-signal.SIGPIPE, b""))

    def test_full_output(self):
        self.write(encode(rec()))
        with open("/dev/full", "wb") as full:
            r = subprocess.run([EXPORTA], cwd=self.dir, stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"erro de escrita", r.stderr)

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"), "needs setpriv as root")
    def test_unreadable_register(self):
        path = self.write(encode(rec()))
        os.chmod(path, 0)
        os.chmod(self.dir, 0o755)
        prefix = []
        if os.geteuid() == 0:
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        r = subprocess.run([*prefix, EXPORTA, path], capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertIn("não foi possível abrir".encode(), r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
