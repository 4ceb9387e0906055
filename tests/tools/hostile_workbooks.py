"""Small workbooks that cost a reader gigabytes or minutes, built byte by
byte: the files of the hostile-workbook table (tests/tools/
hostile_workbooks_test.py runs the importer on them, bench/
hostile_workbooks.py times it, fuzz/make_workbook_seeds.py writes small
versions of them as seeds).

Each maker is `make(path, small=False)`: `small` gives the same shape a few
kilobytes in size. The ZIP writer here writes what the headers declare as
told, so a file can lie about its sizes or hold two entries of one name.
"""

import random
import struct
import zlib

CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
      'package/2006/content-types"/>')
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')

HEADER = ["codigo", "nome", "CPF", "renda", "dn"]
CLIENT = ["1", "Ana", "111.444.777-35", "1500", "15/03/1980"]


class Entry:
    """One entry of a ZIP: `data` deflated at `level` (or stored with
    level None), or `raw` = (deflated bytes, crc, size) given ready; the
    sizes and checksum the headers declare may be overridden."""

    def __init__(self, name, data=b"", level=6, raw=None, declare_csize=None,
                 declare_usize=None, crc_xor=0):
        self.name = name.encode()
        if raw is not None:
            self.payload, self.crc, self.usize = raw
            self.method = 8
        elif level is None:
            self.payload, self.crc, self.usize, self.method = data, zlib.crc32(data), len(data), 0
        else:
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            self.payload = c.compress(data) + c.flush()
            self.crc, self.usize, self.method = zlib.crc32(data), len(data), 8
        self.crc ^= crc_xor
        self.csize = len(self.payload) if declare_csize is None else declare_csize
        if declare_usize is not None:
            self.usize = declare_usize


def write_zip(path, entries):
    with open(path, "wb") as f:
        central = []
        for e in entries:
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, e.method, 0, 0x21, e.crc,
                                e.csize, e.usize, len(e.name), 0) + e.name)
            f.write(e.payload)
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, e.method, 0,
                                       0x21, e.crc, e.csize, e.usize, len(e.name), 0, 0, 0, 0, 0,
                                       offset) + e.name)
        start = f.tell()
        for c in central:
            f.write(c)
        size = f.tell() - start
        count = min(len(entries), 0xFFFF)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, start, 0))


def inline_row(r, values):
    cells = "".join(f'<c r="{chr(65 + k)}{r}" t="inlineStr"><is><t>{v}</t></is></c>'
                    for k, v in enumerate(values))
    return f'<row r="{r}">{cells}</row>'


CLIENTS_ROWS = inline_row(1, HEADER) + inline_row(2, CLIENT)


def sheet_xml(rows=CLIENTS_ROWS, before=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData>'
            f'{before}{rows}</sheetData></worksheet>')


def xlsx_entries(sheets, targets=None, shared=False, styles=False, level=6):
    """The package parts of a workbook whose sheets are `sheets` (names);
    `targets` gives each sheet's part (sheet1.xml ... by default). The
    parts themselves are the caller's."""
    targets = targets or [f"worksheets/sheet{k + 1}.xml" for k in range(len(sheets))]
    book = "".join(f'<sheet name="{n}" sheetId="{k + 1}" r:id="rId{k + 1}"/>'
                   for k, n in enumerate(sheets))
    rels = "".join(f'<Relationship Id="rId{k + 1}" Type="{DOC_REL}worksheet" Target="{t}"/>'
                   for k, t in enumerate(targets))
    if shared:
        rels += f'<Relationship Id="rS" Type="{DOC_REL}sharedStrings" Target="sharedStrings.xml"/>'
    if styles:
        rels += f'<Relationship Id="rY" Type="{DOC_REL}styles" Target="styles.xml"/>'
    return [
        Entry("[Content_Types].xml", CT.encode()),
        Entry("_rels/.rels", (f'<Relationships xmlns="{PKG_REL}"><Relationship Id="r1" '
                              f'Type="{DOC_REL}officeDocument" Target="xl/workbook.xml"/>'
                              '</Relationships>').encode()),
        Entry("xl/workbook.xml", (f'<workbook xmlns="{MAIN}" xmlns:r="{DOC_REL[:-1]}"><sheets>'
                                  f'{book}</sheets></workbook>').encode(), level=level),
        Entry("xl/_rels/workbook.xml.rels",
              f'<Relationships xmlns="{PKG_REL}">{rels}</Relationships>'.encode(), level=level),
    ]


def clients_xlsx(path, sheet_entry=None, extra=()):
    """A workbook of one sheet "Clientes" holding the header and one client
    (or the sheet part given), with the entries `extra` after it."""
    sheet = sheet_entry or Entry("xl/worksheets/sheet1.xml", sheet_xml().encode())
    write_zip(path, xlsx_entries(["Clientes"]) + [sheet] + list(extra))


def deflate_repeated(head, unit, times, tail):
    """The raw deflate stream, checksum and size of head + unit * times +
    tail without building it: after a full flush every copy of `unit`
    deflates to the same bytes."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    out = [c.compress(head) + c.flush(zlib.Z_FULL_FLUSH)]
    block = c.compress(unit) + c.flush(zlib.Z_FULL_FLUSH)
    crc = zlib.crc32(head)
    for _ in range(times):
        crc = zlib.crc32(unit, crc)
    out.append(block * times)
    out.append(c.compress(tail) + c.flush())
    return b"".join(out), zlib.crc32(tail, crc), len(head) + len(unit) * times + len(tail)


# The rows of the table. ------------------------------------------------------

def one_huge_shared_string(path, small=False):
    """One shared string of 3.9 GB (3,900 MiB of "a"), its part's sizes
    declared 0xFFFFFFFF."""
    times = 4 if small else 3900
    raw = deflate_repeated(f'<sst xmlns="{MAIN}"><si><t>'.encode(), b"a" * (1 << 20), times,
                           b"</t></si></sst>")
    sheet = sheet_xml(inline_row(1, HEADER) + '<row r="2"><c r="A2" t="s"><v>0</v></c></row>')
    write_zip(path, xlsx_entries(["Clientes"], shared=True) + [
        Entry("xl/worksheets/sheet1.xml", sheet.encode()),
        Entry("xl/sharedStrings.xml", raw=raw, declare_csize=0xFFFFFFFF,
              declare_usize=0xFFFFFFFF)])


def many_empty_shared_strings(path, small=False):
    """40 million empty <si/>, deflated fast (within 200 times)."""
    n = 40_000 if small else 40_000_000
    sst = f'<sst xmlns="{MAIN}">'.encode() + b"<si/>" * n + b"</sst>"
    write_zip(path, xlsx_entries(["Clientes"], shared=True) + [
        Entry("xl/worksheets/sheet1.xml", sheet_xml().encode()),
        Entry("xl/sharedStrings.xml", sst, level=1)])


def deep_nesting(path, small=False):
    """30 million nested elements in the sheet (within 200 times: one in
    about a hundred named otherwise)."""
    n = 30_000 if small else 30_000_000
    rnd = random.Random(29)
    names = [b"y" if rnd.randrange(96) == 0 else b"x" for _ in range(n)]
    nest = b"".join(b"<%s>" % e for e in names) + b"".join(b"</%s>" % e for e in reversed(names))
    head, tail = sheet_xml(CLIENTS_ROWS + "@@").encode().split(b"@@")
    clients_xlsx(path, Entry("xl/worksheets/sheet1.xml", head + nest + tail, level=9))


def ods(path, table_body, level=9):
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {ODS_NS}>'
               '<office:body><office:spreadsheet><table:table table:name="Clientes">'
               f'{table_body}</table:table></office:spreadsheet></office:body>'
               '</office:document-content>')
    write_zip(path, [Entry("mimetype", b"application/vnd.oasis.opendocument.spreadsheet",
                           level=None),
                     Entry("content.xml", content.encode(), level=level)])


def ods_row(values, repeat=1):
    cells = "".join(f'<table:table-cell office:value-type="string"><text:p>{v}</text:p>'
                    '</table:table-cell>' for v in values)
    rep = f' table:number-rows-repeated="{repeat}"' if repeat > 1 else ""
    return f"<table:table-row{rep}>{cells}</table:table-row>"


def ods_spaces_in_one_row(path, small=False):
    """.ods: 3,000 cells of <text:s text:c="1000000"/> in one row."""
    n = 30 if small else 3000
    cell = '<table:table-cell><text:p><text:s text:c="1000000"/></text:p></table:table-cell>'
    ods(path, ods_row(HEADER) + "<table:table-row>" + cell * n + "</table:table-row>", level=1)


def ods_repeated_row(path, small=False):
    """.ods: one row × number-rows-repeated="1048575" (below the header)."""
    ods(path, ods_row(HEADER) + ods_row(["x", "y"], 1000 if small else 1048575))


def ods_repeated_wide_cell(path, small=False):
    """.ods: a 16,384-column cell repeated over 1,048,575 rows."""
    rows = 10 if small else 1048575  # each row costs 16,384 cells where they are expanded
    ods(path, ods_row(HEADER) + f'<table:table-row table:number-rows-repeated="{rows}">'
        '<table:table-cell table:number-columns-repeated="16384" office:value-type="string">'
        '<text:p>x</text:p></table:table-cell></table:table-row>')


def sheets_on_one_part(path, small=False):
    """30 sheets whose relationships all point at one 100 MB part of no
    rows (within 200 times: blanks broken by short comments), so that every
    sheet would read it to its end."""
    rnd = random.Random(23)
    units = 850 if small else 85_000
    padding = "".join(" " * 1200 + "<!--%04x-->" % rnd.randrange(65536) for _ in range(units))
    part = Entry("xl/worksheets/sheet1.xml", sheet_xml("", padding).encode(), level=9)
    names = [f"Folha{k + 1}" for k in range(30)]
    write_zip(path, xlsx_entries(names, targets=["worksheets/sheet1.xml"] * 30) + [part])


def formats_times_styles(path, small=False):
    """400,000 <numFmt> × 400,000 <xf>."""
    n = 1000 if small else 400_000
    fmts = "".join(f'<numFmt numFmtId="{164 + k}" formatCode="0.00"/>' for k in range(n))
    xfs = "".join(f'<xf numFmtId="{164 + k}"/>' for k in range(n))
    styles = (f'<styleSheet xmlns="{MAIN}"><numFmts>{fmts}</numFmts><cellXfs>{xfs}</cellXfs>'
              '</styleSheet>')
    write_zip(path, xlsx_entries(["Clientes"], styles=True) + [
        Entry("xl/worksheets/sheet1.xml", sheet_xml().encode()),
        Entry("xl/styles.xml", styles.encode(), level=9)])


def many_entries(path, small=False):
    """60,000 zip entries: 30,000 sheets, the clients in the last, and as
    many entries that are no part of the workbook."""
    n = 100 if small else 30_000
    names = [f"F{k}" for k in range(n - 1)] + ["Clientes"]
    empty = sheet_xml("").encode()
    parts = [Entry(f"xl/worksheets/sheet{k + 1}.xml", empty, level=None) for k in range(n - 1)]
    parts.append(Entry(f"xl/worksheets/sheet{n}.xml", sheet_xml().encode()))
    filler = [Entry(f"xl/media/m{k}", b"", level=None) for k in range(n - 4)]
    write_zip(path, xlsx_entries(names) + parts + filler)


# Item 2 and the checksum. ------------------------------------------------------

def duplicate_entry(path, small=False, case=False):
    """Two entries of one name (the second differing only in case when
    `case`): the first holds the header only, the second a client too."""
    first = Entry("xl/worksheets/sheet1.xml", sheet_xml(inline_row(1, HEADER)).encode())
    second = Entry("xl/worksheets/Sheet1.xml" if case else "xl/worksheets/sheet1.xml",
                   sheet_xml().encode())
    write_zip(path, xlsx_entries(["Clientes"]) + [first, second])


def wrong_checksum_longer_size(path, small=False):
    """A sheet whose checksum is wrong and whose declared size is larger
    than what it inflates to: minizip checks no checksum then."""
    data = sheet_xml().encode()
    clients_xlsx(path, Entry("xl/worksheets/sheet1.xml", data, crc_xor=1,
                             declare_usize=len(data) + 1000))


def shared_strings_past_the_budget(path, small=False):
    """70 shared strings of 1,000,000 characters each (within 200 times: a
    "b" in about a hundred "a"), each under the 1 MiB of a string, past the
    24 times its size (at least 16 MiB) a file may hold whole."""
    rnd = random.Random(31)
    text = bytes(rnd.choice(b"a" * 99 + b"b") for _ in range(10_000 if small else 1_000_000))
    raw = deflate_repeated(f'<sst xmlns="{MAIN}">'.encode(), b"<si><t>" + text + b"</t></si>",
                           70, b"</sst>")
    write_zip(path, xlsx_entries(["Clientes"], shared=True) + [
        Entry("xl/worksheets/sheet1.xml", sheet_xml().encode()),
        Entry("xl/sharedStrings.xml", raw=raw)])


def parts_past_the_file(path, small=False):
    """30 sheets of 3 MB of blanks each, their compressed sizes declared
    0xFFFFFFFF: minizip then reads ahead a block of the bytes after each one,
    and every part stays within 200 times what was read for it, but all of
    them together inflate past 200 times the file."""
    blanks = " " * (30_000 if small else 3_000_000)
    names = [f"Folha{k + 1}" for k in range(30)]
    parts = [Entry(f"xl/worksheets/sheet{k + 1}.xml", sheet_xml(inline_row(1, ["x"]), blanks)
                   .encode(), level=9, declare_csize=0xFFFFFFFF) for k in range(30)]
    filler = Entry("xl/media/m", random.Random(37).randbytes(20_000), level=None)
    write_zip(path, xlsx_entries(names) + parts + [filler])


def bomb_declared_large(path, small=False):
    """A sheet of 40 MB of blanks (about 1,000 times what it deflates to)
    whose compressed size is declared 0xFFFFFFFF, before 1 MB of other
    bytes: within 200 times the file, and within what the header declares,
    but not within 200 times what is read for it."""
    blanks = " " * (400_000 if small else 40_000_000)
    rnd = random.Random(41)
    write_zip(path, xlsx_entries(["Clientes"]) + [
        Entry("xl/worksheets/sheet1.xml", sheet_xml(CLIENTS_ROWS, blanks).encode(), level=9,
              declare_csize=0xFFFFFFFF),
        Entry("xl/media/m", rnd.randbytes(10_000 if small else 1_000_000), level=None)])


# The table: (label, maker, whose cause: the archive and parser level, or the
# sheet readers).
TABLE = [
    ("one shared string of 3.9 GB, sizes declared 0xFFFFFFFF", one_huge_shared_string, "archive"),
    ("40 million empty <si/>", many_empty_shared_strings, "archive"),
    ("30 million nested elements", deep_nesting, "archive"),
    (".ods: 3,000 cells of text:s c=1000000 in one row", ods_spaces_in_one_row, "sheets"),
    (".ods: one row x number-rows-repeated=1048575", ods_repeated_row, "sheets"),
    (".ods: a 16,384-column cell over 1,048,575 rows", ods_repeated_wide_cell, "sheets"),
    ("30 sheets on one 100 MB part", sheets_on_one_part, "archive"),
    ("400,000 numFmt x 400,000 xf", formats_times_styles, "sheets"),
    ("60,000 zip entries", many_entries, "archive"),
]

# Small versions for the fuzz seeds, besides those of the table.
EXTRA = [
    ("duplicate entry", duplicate_entry),
    ("duplicate entry by case", lambda p, small=False: duplicate_entry(p, small, case=True)),
    ("wrong checksum, longer declared size", wrong_checksum_longer_size),
    ("shared strings past the budget", shared_strings_past_the_budget),
    ("parts past 200 times the file", parts_past_the_file),
    ("bomb with its compressed size declared large", bomb_declared_large),
]
