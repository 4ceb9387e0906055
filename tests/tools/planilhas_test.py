"""The register through the real spreadsheet program and back: LibreOffice
Calc 7.4 headless with a pt-BR profile, and openpyxl, between
`exporta_clientes` and `importa_clientes`.

Every conversion is made once, at the start, a few LibreOffice starts in all
(one per filter, each converting every file that needs it):
  - the .xlsx to .ods, and to CSV with ';' (as shown) and ',' (not);
  - the --planilha CSV opened with date recognition on and off, saved back
    with ',' "as shown" and not;
  - the --planilha CSV opened with the Text Import's factory separators
    (comma, semicolon and tab), saved as .xlsx to count its columns.
Each result is imported into an empty directory and must give the register
it came from byte for byte (registers the checker passes, in whole cents,
their CPFs stored with their marks as the sheet shows them), or the refusal
the import owes it.

A workbook of the widest values printed by Calc to PDF, its words read with
poppler's pdftotext, shows every value in full and the date's header clear of
its filter button.

Then a sheet edited with openpyxl comes back through `--atualizar`, and the
cases that went wrong with a spreadsheet in the middle, and two hostile
workbooks, run as rows of one table.

Environment: EXPORTA_CLIENTES, IMPORTA_CLIENTES, VERIFICA_CLIENTES.
"""

import csv
import datetime
import html
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
import spreadsheet_support as ss  # noqa: E402
from oracle import decode  # noqa: E402

SKIP = ss.requirements()
if SKIP is None:
    import openpyxl

EXPORTA = os.environ["EXPORTA_CLIENTES"]
IMPORTA = os.environ["IMPORTA_CLIENTES"]
VERIFICA = os.environ["VERIFICA_CLIENTES"]

RFC_HEADER = "codigo,nome,CPF,renda,dn"
# The refusal of a two-digit year, with how to keep four in the sheet.
TWO_DIGIT_YEAR = ("o ano tem dois dígitos: use DD/MM/AAAA; na planilha, formate a coluna como "
                  "texto antes de gravar, ou como data DD/MM/AAAA")

# (code, name, CPF, income, date of birth) as typed into an RFC 4180 file.
# Every one passes the checker; each income is whole cents; the names are the
# ones a spreadsheet would take for something else: a formula, a list
# separator, quotes, a leading apostrophe or sign.
CLIENTES = [
    (1, "José Conceição", "111.444.777-35", "1500.5", "15/03/1980"),
    (2, "Souza, Maria", "529.982.247-25", "2500", "01/01/1970"),
    (3, "=1+1", "390.533.447-05", "0.01", "29/02/2000"),
    (5, "'Tica", "123.456.789-09", "99.9", "01/03/1900"),
    (6, 'Ana "Nega"', "987.654.321-00", "1000000", "10/10/2010"),
    (7, "-5 reais", "246.813.579-28", "3", "05/05/1955"),
    (8, "@arroba", "135.792.468-28", "1234567.89", "31/12/1999"),
    (9, "Ângela Müller", "000.000.001-91", "9999999999.99", "28/02/2023"),
]
# A name a spreadsheet makes the number 7 when it reads it from CSV, and an
# income past the 15 significant digits a spreadsheet keeps: only the
# workbook keeps them.
ZEROS = (4, "007", "000.000.002-72", "42", "07/07/2007")
LONGA = (10, "Renda Longa", "314.159.265-90", "1234567890123.4567", "01/01/2001")
# Incomes with a third decimal, which a sheet rounded to cents would show
# rounded half away from zero (0,13 for 0,125), and a fourth and fifth. In
# the RFC 4180 file a point and three digits would be refused as a possible
# thousands group: those have one more zero, the same number.
MEIOS = [(1, "Ana", "111.444.777-35", "0.125", "15/03/1980"),
         (2, "Bia", "529.982.247-25", "2.6750", "01/01/1970"),
         (3, "Caio", "390.533.447-05", "1.0050", "29/02/2000"),
         (4, "Dora", "123.456.789-09", "100.1250", "01/03/1900"),
         (5, "Eva", "987.654.321-00", "1500.5", "10/10/2010"),
         (6, "Fábio", "246.813.579-28", "1234567.12345", "05/05/1955")]
# The widest code and the widest whole-cent incomes a cell shows in full.
LARGOS = [(2147483647, "Maria da Conceicao Souza Lima", "111.444.777-35", "9999999999999.99",
           "15/03/1980"),
          (2147483646, "Ana", "529.982.247-25", "99999999999.99", "01/01/1970")]


def csv_text(rows):
    out = io.StringIO()
    out.write(RFC_HEADER + "\r\n")
    for row in rows:
        cells = []
        for cell in map(str, row):
            if any(c in cell for c in ',"\r\n'):
                cell = '"' + cell.replace('"', '""') + '"'
            cells.append(cell)
        out.write(",".join(cells) + "\r\n")
    return out.getvalue().encode()


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True, timeout=60)


def register_of_bytes(data):
    return [decode(data[k:k + 72]) for k in range(0, len(data) - 71, 72)]


def register_of(path):
    with open(path, "rb") as f:
        return register_of_bytes(f.read())


class Work:
    """The fixture registers, their exports and every LibreOffice
    conversion, made once for the whole module."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="planilhas_")
        self.lo = ss.LibreOffice()
        try:
            self.convert_all()
        except BaseException:
            self.close()
            raise

    def convert_all(self):
        # The registers, each as the importer builds it from an RFC 4180 file.
        self.csv_register = self.make_register("csv", CLIENTES)
        self.book_register = self.make_register("livro", CLIENTES + [ZEROS])
        self.long_register = self.make_register("longa", CLIENTES + [ZEROS, LONGA])
        self.book = self.export("livro", "--xlsx", "-o", "livro.xlsx")
        self.long_book = self.export("longa", "--xlsx", "-o", "longa.xlsx")
        self.sheet = self.export("csv", "--planilha", "-o", "planilha.csv")
        self.half_register = self.make_register("meios", MEIOS)
        self.half_book = self.export("meios", "--xlsx", "-o", "meios.xlsx")
        self.make_register("largos", LARGOS)
        self.wide_book = self.export("largos", "--xlsx", "-o", "largos.xlsx")

        out = os.path.join(self.dir, "lo")
        # What the user sees of a workbook, saved back by LibreOffice both
        # ways: the 1904 date system (date1904="true" in its .xlsx) and
        # hidden sheets (state="hidden", and a table style in its .ods).
        self.seen = self.seen_workbooks()
        self.seen_xlsx = dict(zip(self.seen, self.lo.convert(
            list(self.seen.values()), "xlsx", os.path.join(out, "vistas"))))
        converted = self.lo.convert([self.book, self.long_book, *self.seen.values()], "ods",
                                    os.path.join(out, "ods"))
        self.ods, self.long_ods = converted[:2]
        self.seen_ods = dict(zip(self.seen, converted[2:]))
        self.book_semicolon, self.half_semicolon = self.lo.convert(
            [self.book, self.half_book], ss.csv_export(";", as_shown=True),
            os.path.join(out, "livro_pv"))
        self.book_comma = self.lo.convert([self.book], ss.csv_export(",", as_shown=False),
                                          os.path.join(out, "livro_v"))[0]
        self.book_resaved = self.lo.convert([self.book], "xlsx", os.path.join(out, "xlsx"))[0]
        self.ods_resaved = self.lo.convert([self.ods], "xlsx", os.path.join(out, "ods_xlsx"))[0]
        # The --planilha CSV opened and saved back, each way.
        self.sheet_back = {}
        for dates in (True, False):
            for shown in (True, False):
                name = "datas_%s_como_mostrado_%s" % (dates, shown)
                self.sheet_back[dates, shown] = self.lo.convert(
                    [self.sheet], ss.csv_export(",", as_shown=shown), os.path.join(out, name),
                    infilter=ss.csv_import(";", detect_special_numbers=dates))[0]
        # Printed as Calc lays the sheet out on its screen.
        self.wide_pdf = None
        if shutil.which("pdftotext"):
            self.wide_pdf = self.lo.convert([self.wide_book], "pdf", os.path.join(out, "pdf"))[0]
        self.factory = self.lo.convert(
            [self.sheet], "xlsx", os.path.join(out, "fabrica"),
            infilter=ss.csv_import(",;\t", detect_special_numbers=False))[0]

    def seen_workbooks(self):
        """openpyxl workbooks by label: (name, rows, hidden) per sheet."""
        header = ["codigo", "nome", "CPF", "renda", "dn"]
        ana = [7, "Ana", "111.444.777-35", 1500.5, datetime.date(1980, 3, 15)]
        bia = [8, "Bia", "529.982.247-25", 10, datetime.date(1904, 1, 1)]
        books = {
            "1904": [("Clientes", [header, ana, bia], False)],
            "hidden first": [("Clientes", [header, ana], True), ("Clientes (2)", [header, bia],
                                                                 False)],
            "only hidden": [("Notas", [["sem clientes"]], False),
                            ("Clientes", [header, ana], True)],
        }
        paths = {}
        for k, (label, sheets) in enumerate(books.items()):
            wb = openpyxl.Workbook()
            if label == "1904":
                wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
            wb.remove(wb.active)
            for name, rows, hidden in sheets:
                ws = wb.create_sheet(name)
                for row in rows:
                    ws.append(row)
                ws.sheet_state = "hidden" if hidden else "visible"
            paths[label] = os.path.join(self.dir, "vista%d.xlsx" % k)
            wb.save(paths[label])
        return paths

    def close(self):
        self.lo.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def make_register(self, name, rows):
        where = os.path.join(self.dir, name)
        os.makedirs(where)
        with open(os.path.join(where, "entrada.csv"), "wb") as f:
            f.write(csv_text(rows))
        r = run([IMPORTA, "entrada.csv"], where)
        assert r.returncode == 0, r.stderr.decode()
        os.remove(os.path.join(where, "entrada.csv"))
        register = os.path.join(where, "clientes.txt")
        check = run([VERIFICA, register], where)
        assert check.returncode == 0 and b"nenhum aviso" in check.stdout, check.stdout
        return register

    def export(self, name, *argv):
        where = os.path.join(self.dir, name)
        r = run([EXPORTA, *argv], where)
        assert r.returncode == 0, r.stderr.decode()
        return os.path.join(where, argv[-1])

    def import_fresh(self, path, *options):
        """importa_clientes of `path` into a new empty directory: the run and
        the register it left (None when none)."""
        where = tempfile.mkdtemp(dir=self.dir, prefix="importa_")
        r = run([IMPORTA, *options, os.path.abspath(path)], where)
        register = os.path.join(where, "clientes.txt")
        if not os.path.exists(register):
            return r, None
        with open(register, "rb") as f:
            return r, f.read()


WORK = None


def setUpModule():
    global WORK
    if SKIP is None:
        WORK = Work()


def tearDownModule():
    if WORK is not None:
        WORK.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


@unittest.skipIf(SKIP is not None, SKIP)
class ThroughLibreOffice(unittest.TestCase):
    def assert_same_register(self, path, register):
        r, got = WORK.import_fresh(path)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(got, read(register))

    def test_the_workbook_and_what_libreoffice_saves_of_it_give_the_register(self):
        cases = [
            ("the .xlsx itself", WORK.book, WORK.book_register),
            ("the .xlsx as .ods", WORK.ods, WORK.book_register),
            ("the .xlsx as CSV with ';', as shown", WORK.book_semicolon, WORK.book_register),
            ("the .xlsx as CSV with ','", WORK.book_comma, WORK.book_register),
            ("an income past 15 digits, .xlsx", WORK.long_book, WORK.long_register),
            ("an income past 15 digits, .ods", WORK.long_ods, WORK.long_register),
        ]
        for label, path, register in cases:
            with self.subTest(label):
                self.assert_same_register(path, register)

    def test_libreoffice_reads_the_workbook_in_pt_br(self):
        # Shown as the cells' formats say in pt-BR: thousands marks, decimal
        # comma, four-digit years; 007 and =1+1 as the texts they are.
        lines = read(WORK.book_semicolon).decode("utf-8-sig").split("\n")
        self.assertTrue(lines[0].startswith(
            'Código;Nome;CPF;Renda;Data de nascimento;Base da exportação'), lines[0])
        # The five visible cells; the hidden base follows them.
        rows = {line.split(";")[0]: ";".join(line.split(";")[:5]) for line in lines[1:] if line}
        self.assertEqual(rows["1"], "1;José Conceição;111.444.777-35;1.500,50;15/03/1980")
        self.assertEqual(rows["3"], "3;=1+1;390.533.447-05;0,01;29/02/2000")
        self.assertEqual(rows["4"], "4;007;000.000.002-72;42,00;07/07/2007")
        self.assertEqual(rows["5"], "5;'Tica;123.456.789-09;99,90;01/03/1900")

    def test_every_decimal_of_an_income_shown_and_saved_as_shown(self):
        # Nothing past the cents is hidden: the CSV saved as shown holds
        # each income exactly, and brings nothing back as a change.
        lines = read(WORK.half_semicolon).decode("utf-8-sig").splitlines()[1:]
        self.assertEqual([line.split(";")[3] for line in lines],
                         ["0,125", "2,675", "1,005", "100,125", "1.500,50", "1.234.567,12345"])
        where = tempfile.mkdtemp(dir=WORK.dir, prefix="meios_")
        shutil.copy(WORK.half_register, os.path.join(where, "clientes.txt"))
        r = run([IMPORTA, "--atualizar", WORK.half_semicolon], where)
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        self.assertEqual(r.stdout.decode(), "nenhum cliente a alterar ou incluir em clientes.txt "
                         "(6 sem alteração)\n")
        self.assertEqual(read(os.path.join(where, "clientes.txt")), read(WORK.half_register))

    def test_the_sheet_csv_saved_back_by_libreoffice(self):
        # Date recognition and "as shown" together write 15/03/80: refused,
        # with the way to keep four digits, and nothing written. Any other
        # way gives the register back.
        for (dates, shown), path in sorted(WORK.sheet_back.items()):
            with self.subTest(dates=dates, as_shown=shown):
                if dates and shown:
                    self.assertIn(b",15/03/80", read(path))
                    r, got = WORK.import_fresh(path)
                    self.assertEqual(r.returncode, 1, r.stderr.decode())
                    self.assertIsNone(got)
                    self.assertIn('"15/03/80" (' + TWO_DIGIT_YEAR, r.stderr.decode())
                else:
                    self.assert_same_register(path, WORK.csv_register)

    def test_what_libreoffice_saves_of_the_date_system_and_hidden_sheets(self):
        self.assertIn(b'date1904="true"', zipfile.ZipFile(WORK.seen_xlsx["1904"]).read(
            "xl/workbook.xml"))
        hidden = 'a planilha com o cabeçalho dos clientes, "Clientes", está oculta'
        for kind, files in (("xlsx", WORK.seen_xlsx), ("ods", WORK.seen_ods)):
            cases = [
                # (label, dates imported, or the refusal)
                ("1904", [b"15/03/1980", b"01/01/1904"]),
                ("hidden first", [b"01/01/1904"]),
                ("only hidden", hidden),
            ]
            for label, expected in cases:
                with self.subTest(kind=kind, case=label):
                    r, got = WORK.import_fresh(files[label])
                    if isinstance(expected, list):
                        self.assertEqual(r.returncode, 0, r.stderr.decode())
                        self.assertEqual([x.dn for x in register_of_bytes(got)], expected)
                    else:
                        self.assertEqual(r.returncode, 1, r.stderr.decode())
                        self.assertIsNone(got)
                        self.assertIn(hidden, r.stderr.decode())

    def test_the_text_import_with_its_factory_separators_gives_five_columns(self):
        # Every income has a decimal comma or none, some name a comma: all
        # quoted, so splitting on ',' ';' and tab at once still finds five.
        widths, most = factory_columns()
        self.assertEqual((widths, most), ([5] * (len(CLIENTES) + 1), 5))
        rows = {row[0].value: row for row in openpyxl.load_workbook(
            WORK.factory).active.iter_rows(min_row=2)}
        self.assertEqual((rows[1][3].value, rows[2][1].value), (1500.5, "Souza, Maria"))


def base_of_xlsx(path):
    """What a workbook holds of the export's base: the header cell, each
    code's base cell, whether the column is hidden, the autofilter's range."""
    sheet = openpyxl.load_workbook(path)["Clientes"]
    bases = {row[0].value: row[5].value for row in sheet.iter_rows(min_row=2)}
    return (sheet["F1"].value, bases, sheet.column_dimensions["F"].hidden,
            sheet.auto_filter.ref)


def sorted_by_name(sheet):
    """The rows sorted by name, descending, as a program sorts them: each
    row's cells moved together."""
    rows = sorted((list(r) for r in sheet.iter_rows(min_row=2, values_only=True)),
                  key=lambda r: r[1], reverse=True)
    for k, row in enumerate(rows, start=2):
        for c, value in enumerate(row, start=1):
            sheet.cell(row=k, column=c).value = value


@unittest.skipIf(SKIP is not None, SKIP)
class TheBaseSurvives(unittest.TestCase):
    """The hidden base column and its header, through every program that
    saves the workbook, each row keeping its own base."""

    def test_through_libreoffice_and_openpyxl(self):
        header, bases, hidden, span = base_of_xlsx(WORK.book)
        self.assertTrue(header.startswith("Base da exportação (não altere esta coluna) | "))
        self.assertEqual(len(bases), len(CLIENTES) + 1)
        self.assertTrue(all(b.startswith("B1|%d|" % code) for code, b in bases.items()))
        self.assertEqual((hidden, span), (True, "A1:F%d" % (len(bases) + 1)))

        def edit_and_sort(sheet):
            row_of(sheet, 1)[3].value = 1750
            sorted_by_name(sheet)

        cases = [
            ("LibreOffice, to .xlsx", WORK.book_resaved),
            ("LibreOffice, to .ods and back to .xlsx", WORK.ods_resaved),
            ("openpyxl, edited, sorted and saved", edited_copy(WORK.book, edit_and_sort)),
            ("openpyxl on what LibreOffice saved", edited_copy(WORK.book_resaved, edit_and_sort)),
        ]
        for label, path in cases:
            with self.subTest(label):
                self.assertEqual(base_of_xlsx(path), (header, bases, True, span))

    def test_the_ods_filter_range_covers_the_base(self):
        content = zipfile.ZipFile(WORK.ods).read("content.xml").decode()
        ranges = re.findall(r'table:target-range-address="([^"]+)"', content)
        self.assertIn("Clientes.A1:Clientes.F%d" % (len(CLIENTES) + 2), ranges)

    def test_a_csv_libreoffice_saves_carries_the_column(self):
        header, bases, _, _ = base_of_xlsx(WORK.book)
        for path, separator in ((WORK.book_semicolon, ";"), (WORK.book_comma, ",")):
            with self.subTest(separator=separator):
                rows = list(csv.reader(io.StringIO(read(path).decode("utf-8-sig")),
                                       delimiter=separator))
                self.assertEqual(rows[0][5], header)
                self.assertEqual({int(r[0]): r[5] for r in rows[1:] if r}, bases)


def pages_of_pdf(path):
    """The words of each page of a PDF with their boxes: a list of pages of
    (text, x_min, y_min, x_max), from poppler's pdftotext."""
    r = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, check=True,
                       timeout=60)
    word = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                      r'yMax="[\d.]+">([^<]*)</word>')
    return [[(html.unescape(t), float(x0), float(y0), float(x1)) for x0, y0, x1, t in
             word.findall(page)] for page in r.stdout.decode().split("<page ")[1:]]


@unittest.skipIf(SKIP is not None, SKIP)
class AsCalcShowsIt(unittest.TestCase):
    @unittest.skipUnless(shutil.which("pdftotext") or ss.REQUIRED,
                         "pdftotext is missing (Debian package poppler-utils)")
    def test_widest_values_in_full_and_the_filter_button_clear_of_the_header(self):
        # A number wider than its column prints as ###; the filter button
        # is drawn at the right of each header cell, about as wide as the
        # row is high. The date column's right edge is where its dates,
        # right-aligned, end.
        self.assertIsNotNone(WORK.wide_pdf, "pdftotext is missing (Debian package poppler-utils)")
        pages = pages_of_pdf(WORK.wide_pdf)
        texts = [w[0] for page in pages for w in page]
        self.assertNotIn("###", texts)
        for shown in ("2147483647", "2147483646", "99.999.999.999,99"):
            self.assertIn(shown, texts)
        # Calc shows 9999999999999.99 rounded to its 15 digits first.
        self.assertTrue({"9.999.999.999.999,99", "10.000.000.000.000,00"} & set(texts), texts)
        box = {w[0]: w for page in pages if "nascimento" in [w[0] for w in page] for w in page}
        header_end = box["nascimento"][3]
        row_height = box["15/03/1980"][2] - box["nascimento"][2]
        column_end = max(box["15/03/1980"][3], box["01/01/1970"][3])
        self.assertLessEqual(header_end + row_height, column_end)


def edited_copy(path, edit):
    """A copy of the workbook at `path` with `edit(sheet)` applied by
    openpyxl, as a program would edit it."""
    book = openpyxl.load_workbook(path)
    edit(book["Clientes"])
    out = os.path.join(tempfile.mkdtemp(dir=WORK.dir, prefix="editada_"), "clientes.xlsx")
    book.save(out)
    return out


def row_of(sheet, code):
    for row in sheet.iter_rows(min_row=2):
        if row[0].value == code:
            return row
    raise KeyError(code)


@unittest.skipIf(SKIP is not None, SKIP)
class EditedSheetComesBack(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=WORK.dir, prefix="atualiza_")
        self.register = os.path.join(self.dir, "clientes.txt")
        shutil.copy(WORK.book_register, self.register)

    def export(self):
        out = os.path.join(self.dir, "clientes.xlsx")
        r = run([EXPORTA, "--xlsx", "-o", out], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return out

    def update(self, edit):
        return run([IMPORTA, "--atualizar", edited_copy(self.export(), edit)], self.dir)

    def assert_checked(self):
        r = run([VERIFICA], self.dir)
        self.assertEqual(r.returncode, 0, r.stdout.decode())

    def test_changes_then_each_refusal(self):
        before = {rec.codigo: rec for rec in register_of(self.register)}

        def changes(sheet):
            row_of(sheet, 1)[3].value = 1750
            row_of(sheet, 2)[1].value = "Souza, Maria Clara"
            sheet.append([11, "Nova Cliente", "271.828.182-05", 321.5,
                          datetime.datetime(1990, 5, 17)])
            sheet.cell(row=sheet.max_row, column=5).number_format = "dd/mm/yyyy"

        r = self.update(changes)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertIn("código 1: renda: 1500,50 -> 1750,00", r.stdout.decode())
        self.assert_checked()
        after = {rec.codigo: rec for rec in register_of(self.register)}
        self.assertEqual(after[1].renda, 1750.0)
        self.assertEqual(after[2].nome, "Souza, Maria Clara".encode())
        self.assertEqual((after[11].nome, after[11].cpf, after[11].renda, after[11].dn),
                         (b"Nova Cliente", b"271.828.182-05", 321.5, b"17/05/1990"))
        for code, rec in before.items():
            if code not in (1, 2):
                self.assertEqual(after[code], rec)

        refusals = [
            ("a bad CPF", lambda s: setattr(row_of(s, 3)[2], "value", "390.533.447-06"),
             'CPF inválido: "390.533.447-06"'),
            ("a masked CPF", lambda s: setattr(row_of(s, 3)[2], "value", "***.533.447-**"),
             "exporte sem --mascara-cpf"),
            ("a repeated code", lambda s: setattr(row_of(s, 5)[0], "value", 3),
             "código 3 aparece em 2 linhas"),
        ]
        for label, edit, reason in refusals:
            with self.subTest(label):
                saved = read(self.register)
                r = self.update(edit)
                self.assertEqual(r.returncode, 1, r.stdout.decode())
                self.assertIn(reason, r.stderr.decode())
                self.assertEqual(read(self.register), saved)
                self.assert_checked()


# The office's register: client 12's income is the one sheets fight over,
# client 13 the one removed on request.
OFFICE = [(1, "José Conceição", "111.444.777-35", "1500.5", "15/03/1980"),
          (2, "Souza, Maria", "529.982.247-25", "2500", "01/01/1970"),
          (12, "Ângela Müller", "390.533.447-05", "1500.5", "29/02/2000"),
          (13, "Ana Removida", "123.456.789-09", "99.9", "01/03/1900")]
CONFLICT_12 = ("código 12: renda: cadastro 1500,50 -> 1750,25 depois da exportação; planilha -> "
               "1999,00; escreva na planilha o valor que vale, ou exporte de novo")
REMOVED_13 = "código 13: excluído do cadastro depois da exportação; não incluído"


@unittest.skipIf(SKIP is not None, SKIP)
class SheetsThatKnowTheirBase(unittest.TestCase):
    """An office's week: export on Thursday, change the register on Friday
    (through cad_client, or another sheet), bring Thursday's sheet back with
    --atualizar on Monday."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=WORK.dir, prefix="base_")
        with open(os.path.join(self.dir, "entrada.csv"), "wb") as f:
            f.write(csv_text(OFFICE))
        self.assertEqual(run([IMPORTA, "entrada.csv"], self.dir).returncode, 0)
        os.remove(os.path.join(self.dir, "entrada.csv"))
        self.register = os.path.join(self.dir, "clientes.txt")

    def export(self, name, *options):
        out = os.path.join(self.dir, name)
        r = run([EXPORTA, "--xlsx", *options, "-o", out], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return out

    def update(self, path, *options):
        return run([IMPORTA, "--atualizar", *options, path], self.dir)

    def clients(self):
        return {rec.codigo: rec for rec in register_of(self.register)}

    def remove_in_cad_client(self, code):
        r = subprocess.run([os.environ["CAD_CLIENT"]], cwd=self.dir,
                           input=b"3\n%d\nx6xx" % code, capture_output=True, timeout=20)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertNotIn(code, self.clients())

    def income_12_to_1750_25_from_sheet_b(self):
        sheet_b = edited_copy(self.export("b.xlsx"),
                              lambda s: setattr(row_of(s, 12)[3], "value", 1750.25))
        r = self.update(sheet_b)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(self.clients()[12].renda, 1750.25)

    def test_a_client_removed_since_the_export_never_comes_back(self):
        thursday = self.export("quinta.xlsx")
        # The same sheet as LibreOffice saves it as CSV: the base comes along.
        as_csv = WORK.lo.convert([thursday], ss.csv_export(";", as_shown=False),
                                 os.path.join(self.dir, "csv"))[0]
        self.remove_in_cad_client(13)
        edited = edited_copy(thursday, lambda s: setattr(row_of(s, 1)[3], "value", 1600))
        for label, path in (("the workbook, edited", edited), ("its CSV", as_csv)):
            with self.subTest(label):
                saved = read(self.register)
                r = self.update(path, "--simular")
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertIn(REMOVED_13, r.stdout.decode().splitlines())
                self.assertIn("0 incluídos", r.stdout.decode())
                self.assertEqual(read(self.register), saved)
                r = self.update(path)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertIn(REMOVED_13, r.stdout.decode().splitlines())
                self.assertNotIn("1 incluído", r.stdout.decode())
                self.assertNotIn(13, self.clients())
        self.assertEqual(self.clients()[1].renda, 1600)

    def test_an_old_sheet_never_undoes_later_changes(self):
        sheet_c = self.export("c.xlsx")
        self.income_12_to_1750_25_from_sheet_b()
        # Sheet C, edited elsewhere for other fields only: both sides kept.
        def elsewhere(sheet):
            row_of(sheet, 1)[1].value = "José da Conceição"
            row_of(sheet, 12)[1].value = "Ângela Müller Lima"
        r = self.update(edited_copy(sheet_c, elsewhere))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        after = self.clients()
        self.assertEqual((after[12].renda, after[12].nome),
                         (1750.25, "Ângela Müller Lima".encode()))
        self.assertEqual(after[1].nome, "José da Conceição".encode())
        self.assertNotIn("renda", r.stdout.decode())

    def test_a_change_on_both_sides_is_a_conflict_and_nothing_is_written(self):
        sheet_c = self.export("c.xlsx")
        self.income_12_to_1750_25_from_sheet_b()
        saved = read(self.register)
        def conflicting(sheet):
            row_of(sheet, 12)[3].value = 1999
            row_of(sheet, 1)[3].value = 1600
        r = self.update(edited_copy(sheet_c, conflicting))
        self.assertEqual(r.returncode, 1, r.stdout.decode())
        self.assertIn(CONFLICT_12, r.stderr.decode())
        self.assertIn("nada foi gravado", r.stderr.decode())
        self.assertEqual(read(self.register), saved)
        # The same value on both sides is no conflict.
        r = self.update(edited_copy(sheet_c, lambda s: setattr(row_of(s, 12)[3], "value",
                                                                1750.25)))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(read(self.register), saved)

    def test_an_export_of_chosen_codes_names_no_client_left_out(self):
        chosen = edited_copy(self.export("escolhidos.xlsx", "--codigo", "1", "--codigo", "12"),
                             lambda s: setattr(row_of(s, 1)[3], "value", 1600))
        left_out = ("a planilha é uma exportação de códigos escolhidos: os outros 2 clientes do "
                    "cadastro não foram exportados e foram mantidos")
        for options, counts in (
                (["--simular"], "1 cliente(s) seriam alterados, 0 incluídos e 1 ficariam sem "
                                "alteração (simulação: nada foi gravado)"),
                ([], "1 cliente(s) alterado(s), 0 incluído(s) e 1 sem alteração em "
                     "clientes.txt")):
            with self.subTest(options=options):
                r = self.update(chosen, *options)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertEqual(r.stdout.decode().splitlines(),
                                 ["código 1: renda: 1500,50 -> 1600,00", left_out, counts])
        self.assertEqual(sorted(self.clients()), [1, 2, 12, 13])
        self.assertEqual(self.clients()[1].renda, 1600)

    def test_rows_whose_base_does_not_fit(self):
        book = self.export("quinta.xlsx")

        def copied_row(sheet):
            sheet.append([900] + [c.value for c in row_of(sheet, 2)[1:]])

        def copied_row_without_base(sheet):
            sheet.append([2, "Outra Pessoa", "271.828.182-05", 10, None])
            sheet.cell(row=sheet.max_row, column=5).value = "01/01/2001"

        def base_edited(sheet):
            cell = row_of(sheet, 2)[5]
            cell.value = cell.value.replace("2500", "9999")

        cases = [
            ("a row copied to add a client", copied_row,
             "Clientes!A%d: código 900, mas a base da exportação da linha é do código 2" %
             (len(OFFICE) + 2)),
            ("a row without base over a held code", copied_row_without_base,
             "código 2 já existe no cadastro"),
            ("a base edited by hand", base_edited, "a base da exportação desta linha"),
        ]
        for label, edit, reason in cases:
            with self.subTest(label):
                saved = read(self.register)
                r = self.update(edited_copy(book, edit))
                self.assertEqual(r.returncode, 1, r.stdout.decode())
                self.assertIn(reason, r.stderr.decode())
                self.assertEqual(read(self.register), saved)
        # A new row of a free code, its base cell empty, is a new client.
        r = self.update(edited_copy(book, lambda s: s.append(
            [900, "Zélia Nova", "271.828.182-05", 10, "01/01/2001"])))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(self.clients()[900].nome, "Zélia Nova".encode())

    def test_an_untouched_damaged_client_never_blocks(self):
        # Codes a file can never bring in: 0, a negative one, one two
        # clients hold; written as a damaged register would hold them.
        from oracle import Record, write_register
        damaged = [Record(0, b"Zero", b"11144477735", 10.0, b"01/01/2000"),
                   Record(-4, b"Menos", b"52998224725", 20.0, b"01/01/2000"),
                   Record(7, b"Sete", b"39053344705", 30.0, b"01/01/2000"),
                   Record(7, b"Outro Sete", b"12345678909", 40.0, b"01/01/2000"),
                   Record(8, b"Oito", b"98765432100", 50.0, b"01/01/2000")]
        write_register(self.register, damaged)
        book = self.export("danificado.xlsx")
        saved = read(self.register)
        r = self.update(edited_copy(book, lambda s: setattr(row_of(s, 8)[3], "value", 55)))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(r.stderr, b"")
        self.assertEqual(sorted((c.codigo, c.renda) for c in register_of(self.register)),
                         [(-4, 20), (0, 10), (7, 30), (7, 40), (8, 55)])
        write_register(self.register, damaged)
        for code, reason in ((0, 'código "0" inválido'),
                             (7, "pertence a mais de um cliente do cadastro")):
            with self.subTest(changed=code):
                r = self.update(edited_copy(book, lambda s: setattr(row_of(s, code)[3], "value",
                                                                    99)))
                self.assertEqual(r.returncode, 1, r.stdout.decode())
                self.assertIn(reason, r.stderr.decode())
                self.assertEqual(read(self.register), saved)


def zip_bomb():
    """The .xlsx with 40 MB of blanks inside its sheet: inflated past 200
    times its compressed size."""
    out = os.path.join(WORK.dir, "bomba.xlsx")
    with zipfile.ZipFile(WORK.book) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = data.replace(b"<sheetData>", b"<sheetData>" + b" " * (40 << 20), 1)
            z.writestr(item.filename, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return out


def entity_expansion():
    """The .xlsx whose sheet declares entities that expand tenfold at each of
    nine levels, one of them in a name."""
    out = os.path.join(WORK.dir, "entidades.xlsx")
    lol = "".join('<!ENTITY a%d "%s">' % (k, ("&a%d;" % (k - 1)) * 10 if k else "lol")
                  for k in range(9))
    with zipfile.ZipFile(WORK.book) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                declaration = data.index(b"?>") + 2
                data = (data[:declaration] + b"<!DOCTYPE worksheet [" + lol.encode() + b"]>" +
                        data[declaration:].replace(b"<t>Souza, Maria</t>", b"<t>&a8;</t>", 1))
                assert b"&a8;" in data
            z.writestr(item.filename, data)
    return out


def write(name, data):
    path = os.path.join(WORK.dir, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def mixed_encodings():
    # The project's own tools make it: a name typed in Latin-1 beside UTF-8
    # names, exported in RFC 4180 (which warns of it).
    where = tempfile.mkdtemp(dir=WORK.dir, prefix="latin1_")
    shutil.copy(WORK.csv_register, os.path.join(where, "clientes.txt"))
    with open(os.path.join(where, "clientes.txt"), "r+b") as f:
        f.seek(4)
        f.write(b"Jo\xe3o\0")  # the first record's name
    r = run([EXPORTA, "-o", "misto.csv"], where)
    assert r.returncode == 0 and b"n\xc3\xa3o \xc3\xa9 UTF-8" in r.stderr, r.stderr
    return os.path.join(where, "misto.csv")


def invalid_byte_at(path):
    """The line and the byte column, from 1, of the first byte of `path` that
    is not UTF-8."""
    data = read(path)
    try:
        data.decode()
    except UnicodeDecodeError as e:
        before = data[:e.start]
        return before.count(b"\n") + 1, e.start - (before.rfind(b"\n") + 1) + 1
    raise AssertionError("all of %s is UTF-8" % path)


def factory_columns():
    """The width of each row of the --planilha CSV opened with the factory
    separators."""
    sheet = openpyxl.load_workbook(WORK.factory).active
    return [sum(c.value is not None for c in row) for row in sheet.iter_rows()], sheet.max_column


@unittest.skipIf(SKIP is not None, SKIP)
class WhatWentWrong(unittest.TestCase):
    """Each case that went wrong once a spreadsheet was in the middle, and
    two hostile workbooks, as rows: what is done, and what must come of it."""

    def imports_as(self, path, register):
        r, got = WORK.import_fresh(path)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(got, read(register))

    def refused(self, path, *words):
        r, got = WORK.import_fresh(path)
        self.assertEqual(r.returncode, 1, r.stdout.decode())
        self.assertIsNone(got)
        self.assertNotEqual(r.stderr, b"")
        for w in words:
            self.assertIn(w, r.stderr.decode())

    def bom_comma_rfc(self):
        # A spreadsheet's "CSV UTF-8" outside Brazil: the header, not the BOM,
        # says the numbers are RFC 4180's.
        # A point and three digits may be a thousands group: refused.
        def csv(income):
            return write("bom_virgula.csv", b"\xef\xbb\xbf" + RFC_HEADER.encode() +
                         b"\r\n1,Ana,111.444.777-35,%s,15/03/1980\r\n" % income)
        r, got = WORK.import_fresh(csv(b"1.25"))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual([rec.renda for rec in register_of_bytes(got)], [1.25])
        self.refused(csv(b"1.250"), 'renda inválida: "1.250" (ambígua: ')

    def month_day_dates(self):
        # The workbook's dates shown month/day/year, as in an English
        # locale, saved by LibreOffice as CSV as shown: the file is refused at
        # its first date with a day above 12, none of the others read swapped.
        def american(sheet):
            for row in sheet.iter_rows(min_row=2):
                row[4].number_format = "mm/dd/yyyy"
        path = WORK.lo.convert([edited_copy(WORK.book, american)], ss.csv_export(",", as_shown=True),
                               tempfile.mkdtemp(dir=WORK.dir, prefix="mes_dia_"))[0]
        with open(path, encoding="utf-8", newline="") as f:
            dates = [row[4] for row in csv.reader(f)][1:]
        self.assertIn("03/15/1980", dates)
        first = next(k for k, d in enumerate(dates) if int(d[3:5]) > 12)
        r, got = WORK.import_fresh(path)
        self.assertIsNone(got)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "%s:%d: as datas do arquivo estão em mês/dia/ano: \"%s\" é a primeira que só se lê "
            "assim, e o arquivo inteiro é recusado, pois nas outras dia e mês ficariam trocados; "
            "grave as datas como DD/MM/AAAA (na planilha, formate a coluna como data DD/MM/AAAA, "
            "ou como texto, antes de gravar)" % (path, first + 2, dates[first]),
            "importa_clientes: 1 problema(s); nada foi gravado"])

    def mixed_encodings(self):
        path = mixed_encodings()
        line, column = invalid_byte_at(path)
        self.refused(path, "misto.csv:%d:%d: o byte 0xE3 não é UTF-8" % (line, column))

    def factory_separators(self):
        widths, most = factory_columns()
        self.assertEqual((set(widths), most, len(widths)), ({5}, 5, len(CLIENTES) + 1))

    def edited_sheet(self):
        where = tempfile.mkdtemp(dir=WORK.dir, prefix="caso8_")
        shutil.copy(WORK.book_register, os.path.join(where, "clientes.txt"))
        path = edited_copy(WORK.book, lambda s: setattr(row_of(s, 1)[3], "value", 1750))
        r = run([IMPORTA, "--atualizar", path], where)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        by_code = {x.codigo: x for x in register_of(os.path.join(where, "clientes.txt"))}
        self.assertEqual(by_code[1].renda, 1750.0)

    def test_cases(self):
        cases = [
            ("1 BOM, ',' and the RFC header: 1.25 is 1.25, 1.250 ambiguous", self.bom_comma_rfc),
            ("2 UTF-8 beside an invalid byte: refused at its line and column",
             self.mixed_encodings),
            ("3 the sheet saved by LibreOffice with ','",
             lambda: self.imports_as(WORK.sheet_back[False, True], WORK.csv_register)),
            ("4 the factory separators: five columns", self.factory_separators),
            ("5 dates recognised and saved as shown: 15/03/80 refused with its hint",
             lambda: self.refused(WORK.sheet_back[True, True], TWO_DIGIT_YEAR)),
            ("6 007 and an income past 15 digits, through .ods",
             lambda: self.imports_as(WORK.long_ods, WORK.long_register)),
            ("7 the .xlsx given to the importer",
             lambda: self.imports_as(WORK.book, WORK.book_register)),
            ("8 an edited sheet comes back", self.edited_sheet),
            ("9 dates saved as month/day/year: the whole file refused", self.month_day_dates),
            ("a zip bomb", lambda: self.refused(
                zip_bomb(), "bomba.xlsx: xl/worksheets/sheet1.xml: descompactada passaria de")),
            ("an entity expansion", lambda: self.refused(
                entity_expansion(),
                "entidades.xlsx: xl/worksheets/sheet1.xml: declaração DOCTYPE não é aceita")),
        ]
        for label, case in cases:
            with self.subTest(label):
                case()


if __name__ == "__main__":
    unittest.main(verbosity=2)
