#!/usr/bin/env python3
"""Writes the workbook reader's test files into a directory.

  make_workbooks.py basic DIR     small .xlsx and .ods parts written by hand
                                  (standard library only), hostile archives,
                                  compound files
  make_workbooks.py openpyxl DIR  a workbook saved by openpyxl
"""
import datetime
import io
import random
import struct
import sys
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
NS_R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CONTENT_TYPES = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/content-types"/>')


def rels(*entries):
    body = "".join(f'<Relationship Id="{i}" Type="{REL}{t}" Target="{a}"/>' for i, t, a in entries)
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + body + "</Relationships>")


def xlsx(sheets, shared=None, styles=None, date1904=False, sheet_prefix="", states=(),
         cols=""):
    """sheets: list of (name, sheetData xml); states: the state of each
    sheet ("" none); date1904: False, True ("1") or the attribute's text;
    cols: a <cols> element before every sheet's data."""
    parts = {"[Content_Types].xml": CONTENT_TYPES,
             "_rels/.rels": rels(("rId1", "officeDocument", "xl/workbook.xml"))}
    wb_rels = [(f"rId{i + 1}", "worksheet", f"worksheets/sheet{i + 1}.xml")
               for i in range(len(sheets))]
    if shared is not None:
        wb_rels.append(("rS", "sharedStrings", "sharedStrings.xml"))
        parts["xl/sharedStrings.xml"] = f"<sst {NS}>{shared}</sst>"
    if styles is not None:
        wb_rels.append(("rT", "styles", "/xl/styles.xml"))
        parts["xl/styles.xml"] = f"<styleSheet {NS}>{styles}</styleSheet>"
    parts["xl/_rels/workbook.xml.rels"] = rels(*wb_rels)
    spelling = "1" if date1904 is True else date1904
    pr = f'<workbookPr date1904="{spelling}"/>' if date1904 else "<workbookPr/>"
    state = [f' state="{x}"' if x else "" for x in states] + [""] * len(sheets)
    listed = "".join(f'<sheet name="{n}" sheetId="{i + 1}"{state[i]} r:id="rId{i + 1}"/>'
                     for i, (n, _) in enumerate(sheets))
    parts["xl/workbook.xml"] = f"<workbook {NS} {NS_R}>{pr}<sheets>{listed}</sheets></workbook>"
    for i, (_, data) in enumerate(sheets):
        parts[f"xl/worksheets/sheet{i + 1}.xml"] = (
            f"{sheet_prefix}<worksheet {NS}>{cols}<sheetData>{data}</sheetData></worksheet>")
    return parts


def write_zip(path, parts, stored_first=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        if stored_first:
            z.writestr(zipfile.ZipInfo(stored_first[0]), stored_first[1],
                       compress_type=zipfile.ZIP_STORED)
        for name, text in parts.items():
            z.writestr(name, text)


STYLES = ('<numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>'
          '<numFmt numFmtId="165" formatCode="&quot;dia&quot; 0.00"/>'
          '<numFmt numFmtId="166" formatCode="[Red]#,##0.00"/></numFmts>'
          '<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>'
          '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>'
          '<xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="4"/></cellXfs>')

SHARED = ('<si><t>Código</t></si>'
          '<si><r><t>Maria </t></r><r><rPr><b/></rPr><t>Conceição</t></r>'
          '<rPh><t>ignored</t></rPh></si>'
          '<si><t xml:space="preserve"> 007 </t></si>'
          '<si><t>a_x000D__x000A_b _x005F_x0041_ _x00e9_ _xD800_ _x12_</t></si>')

MAIN_SHEET = (
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
    '<c r="C1" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>'
    '<c r="E1" t="s"><v>2</v></c><c r="F1" t="s"><v>3</v></c>'
    '<c r="G1" t="inlineStr"><is><t>_x0041_</t></is></c></row>'
    '<row r="3"><c r="A3"><v>1500.50</v></c><c r="B3" t="n"><v>1E-3</v></c>'
    '<c r="C3" s="1"><v>29295</v></c><c r="D3" s="2"><v>61</v></c>'
    '<c r="E3" s="3"><v>5</v></c><c r="F3" s="4"><v>6</v></c><c r="G3" s="5"><v>7</v></c>'
    '<c r="H3" t="d"><v>1980-03-15</v></c></row>'
    '<row r="4"><c r="A4" t="b"><v>1</v></c><c r="B4" t="b"><v>0</v></c>'
    '<c r="C4" t="e"><v>#DIV/0!</v></c><c r="D4"><f>1+1</f><v>2</v></c>'
    '<c r="E4"><f>1+1</f><v></v></c><c r="F4" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
    '<c r="G4" t="str"><f>X</f></c><c r="H4" s="1"/><c r="I4" t="str"/></row>'
    '<row><c><v>10</v></c><c><v>11</v></c></row>')


def ods_content(tables, styles=""):
    return ('<office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
            'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
            'xmlns:xlink="http://www.w3.org/1999/xlink" '
            'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
            'office:version="1.3"><office:automatic-styles>' + styles +
            '</office:automatic-styles><office:body><office:spreadsheet>' + tables +
            '</office:spreadsheet></office:body></office:document-content>')


ODS_TABLES = (
    '<table:table table:name="Clientes">'
    '<table:table-column table:number-columns-repeated="3"/>'
    '<table:table-row><table:table-cell office:value-type="string"><text:p>Nome</text:p>'
    '</table:table-cell><table:table-cell table:number-columns-repeated="2"/>'
    '<table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b<text:tab/>c'
    '<text:line-break/>d <text:span>e</text:span></text:p><text:p>f</text:p>'
    '<office:annotation><text:p>note</text:p></office:annotation></table:table-cell>'
    '</table:table-row>'
    '<table:table-row table:number-rows-repeated="2"><table:table-cell/>'
    '<table:table-cell office:value-type="float" office:value="1500.5" '
    'table:number-columns-repeated="2"><text:p>1.500,50</text:p></table:table-cell>'
    '<table:table-cell table:number-columns-repeated="16000"/></table:table-row>'
    '<table:table-row table:number-rows-repeated="3"><table:table-cell '
    'table:number-columns-repeated="1024"/></table:table-row>'
    '<table:table-row><table:table-cell office:value-type="percentage" office:value="0.15"/>'
    '<table:table-cell office:value-type="currency" office:currency="BRL" office:value="7"/>'
    '<table:table-cell office:value-type="date" office:date-value="1980-03-15"/>'
    '<table:table-cell office:value-type="boolean" office:boolean-value="true"/>'
    '<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" '
    'calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>'
    '<table:table-cell table:formula="of:=2+2" office:value-type="float" office:value="4"/>'
    '<table:table-cell table:formula="of:=X"/>'
    '<table:table-cell office:value-type="string" office:string-value="sv"><text:p>shown'
    '</text:p></table:table-cell>'
    '<table:table-cell table:number-columns-spanned="2" office:value-type="string">'
    '<text:p>merged</text:p></table:table-cell>'
    '<table:covered-table-cell office:value-type="string"><text:p>hidden</text:p>'
    '</table:covered-table-cell>'
    '<table:table-cell office:value-type="string"><text:p>after</text:p></table:table-cell>'
    '</table:table-row>'
    '<table:table-row table:number-rows-repeated="1048000"><table:table-cell '
    'table:number-columns-repeated="1024"/></table:table-row>'
    '</table:table>'
    '<table:table table:name="Outra folha"><table:table-row><table:table-cell '
    'office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>'
    '</table:table>')

ODS_MIME = ("mimetype", "application/vnd.oasis.opendocument.spreadsheet")


def cfb(stream_name):
    """A compound file with one stream entry of that name in its directory."""
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<I", header, 0x2C, 1)           # FAT sectors
    struct.pack_into("<I", header, 0x30, 1)           # first directory sector
    struct.pack_into("<I", header, 0x38, 4096)
    struct.pack_into("<III", header, 0x3C, 0xFFFFFFFE, 0, 0xFFFFFFFE)
    for i in range(109):
        struct.pack_into("<I", header, 0x4C + 4 * i, 0 if i == 0 else 0xFFFFFFFF)
    fat = bytearray(b"\xff" * 512)
    struct.pack_into("<II", fat, 0, 0xFFFFFFFD, 0xFFFFFFFE)

    def entry(name, kind):
        e = bytearray(128)
        raw = name.encode("utf-16-le") + b"\0\0"
        e[0:len(raw)] = raw
        struct.pack_into("<HBB", e, 64, len(raw), kind, 1)
        struct.pack_into("<III", e, 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        return e

    directory = entry("Root Entry", 5) + entry("EncryptionInfo" if stream_name ==
                                               "EncryptedPackage" else "Other", 2)
    directory += entry("Decoy", 2) + entry(stream_name, 2)
    return bytes(header + fat + directory)


def ods_row(*cells, repeat=1):
    """A row of string cells (None: an empty cell)."""
    body = "".join("<table:table-cell/>" if c is None else
                   f'<table:table-cell office:value-type="string"><text:p>{c}</text:p>'
                   '</table:table-cell>' for c in cells)
    return f'<table:table-row table:number-rows-repeated="{repeat}">{body}</table:table-row>'


def ods_table(name, rows, style=None):
    styled = f' table:style-name="{style}"' if style else ""
    return f'<table:table table:name="{name}"{styled}>{rows}</table:table>'


def inline_row(r, *cells):
    return (f'<row r="{r}">' + "".join(f'<c t="inlineStr"><is><t>{c}</t></is></c>' for c in cells)
            + "</row>")


# A table style that hides its sheet, as LibreOffice writes one, and one
# that shows it.
ODS_TABLE_STYLES = (
    '<style:style style:name="ta1" style:family="table"><style:table-properties '
    'table:display="true"/></style:style>'
    '<style:style style:name="ta2" style:family="table"><style:table-properties '
    'table:display="false"/></style:style>')


def sheet_files(out):
    """What the user sees of a workbook: hidden sheets, styles a cell takes
    from its row or column, shapes anchored to a cell."""
    sheets = [("Velha", inline_row(1, "codigo", "nome") + inline_row(2, "1", "velha")),
              ("Muito", inline_row(1, "codigo", "nome") + inline_row(2, "2", "muito")),
              ("Clientes", inline_row(1, "codigo", "nome") + inline_row(2, "3", "nova"))]
    write_zip(f"{out}/hidden.xlsx", xlsx(sheets, states=["hidden", "veryHidden", "visible"]))
    tables = "".join(ods_table(n, ods_row("codigo", "nome") + ods_row(str(k + 1), n), st)
                     for k, (n, st) in enumerate([("Velha", "ta2"), ("Clientes", "ta1")]))
    write_zip(f"{out}/hidden.ods", {"content.xml": ods_content(tables, ODS_TABLE_STYLES)},
              ODS_MIME)
    # Dates formatted on the column only (as Gnumeric writes them), on a
    # row with customFormat, and a cell's own style over both.
    cols = '<cols><col min="2" max="3" style="1"/><col min="5" max="5" style="2"/></cols>'
    data = ('<row r="1"><c r="A1"><v>29295</v></c><c r="B1"><v>29295</v></c>'
            '<c r="C1" s="0"><v>29295</v></c><c r="D1"><v>29295</v></c>'
            '<c r="E1"><v>29295</v></c></row>'
            '<row r="2" s="1" customFormat="1"><c r="A2"><v>29295</v></c>'
            '<c r="B2" s="5"><v>29295</v></c></row>'
            '<row r="3" s="1"><c r="A3"><v>29295</v></c></row>')
    write_zip(f"{out}/column_styles.xlsx", xlsx([("S", data)], styles=STYLES, cols=cols))
    # A shape and an image anchored to a cell: their paragraphs are theirs.
    shape = ('<draw:custom-shape draw:name="Forma" svg:width="1cm" svg:height="1cm">'
             '<text:p>legenda</text:p></draw:custom-shape>'
             '<draw:frame draw:name="Imagem"><draw:image xlink:href="Pictures/a.png">'
             '<text:p>imagem</text:p></draw:image></draw:frame>')
    row = ('<table:table-row><table:table-cell office:value-type="string">' + shape +
           '<text:p>Ana</text:p></table:table-cell></table:table-row>')
    write_zip(f"{out}/shapes.ods", {"content.xml": ods_content(ods_table("S", row))}, ODS_MIME)
    # For the importer: a client whose date is formatted on its column only,
    # and one whose name cell has a shape anchored to it.
    header = ("codigo", "nome", "CPF", "renda", "dn")
    data = (inline_row(1, *header) + '<row r="2"><c r="A2"><v>7</v></c>'
            '<c r="B2" t="inlineStr"><is><t>Ana</t></is></c>'
            '<c r="C2" t="inlineStr"><is><t>111.444.777-35</t></is></c>'
            '<c r="D2"><v>1500.5</v></c><c r="E2"><v>29295</v></c></row>')
    write_zip(f"{out}/column_dates.xlsx", xlsx([("Clientes", data)], styles=STYLES,
              cols='<cols><col min="5" max="5" style="1"/></cols>'))
    row = ('<table:table-row><table:table-cell office:value-type="string"><text:p>7</text:p>'
           '</table:table-cell><table:table-cell office:value-type="string">' + shape +
           '<text:p>Ana</text:p></table:table-cell>' +
           "".join(f'<table:table-cell office:value-type="string"><text:p>{c}</text:p>'
                   '</table:table-cell>' for c in ("111.444.777-35", "1500.5", "15/03/1980"))
           + "</table:table-row>")
    write_zip(f"{out}/shape_in_name.ods",
              {"content.xml": ods_content(ods_table("Clientes", ods_row(*header) + row))},
              ODS_MIME)


def cap_files(out):
    """Hostile sheets small on disk: every cap met as the text grows or
    before a repeat is expanded, and the row cap at its exact edge."""
    # A shared string past 1 MiB, its part broken after it: the cap, checked
    # as the string grows, speaks before the end is reached. Hex digits, so
    # that it inflates well within the archive's ratio.
    hex_text = random.Random(1).randbytes(1 << 20).hex()
    write_zip(f"{out}/long_shared.xlsx", xlsx([("S", "")], shared="<si><t>" + hex_text
              + "</t>"))
    # 3,000 cells of nearly 1 MiB of spaces each, in one row.
    cell = ('<table:table-cell office:value-type="string"><text:p><text:s text:c="1000000"/>'
            '</text:p></table:table-cell>')
    # A comment of random digits keeps the part within the archive's ratio.
    row = f"<table:table-row>{cell * 3000}</table:table-row>"
    filler = "<!--" + random.Random(2).randbytes(8192).hex() + "-->"
    write_zip(f"{out}/wide_row.ods", {"content.xml": ods_content(ods_table("S", row) + filler)},
              ODS_MIME)
    # A header, then one row repeated past the last row a sheet holds.
    rows = (ods_row("codigo", "nome", "CPF", "renda", "dn") +
            ods_row("1", "Ana", "111.444.777-35", "10", "15/03/1980", repeat=1048576))
    write_zip(f"{out}/repeat_past_cap.ods",
              {"content.xml": ods_content(ods_table("S", rows))}, ODS_MIME)
    # The clients' header, then a million rows of a cell right of it
    # repeated over every other column.
    wide = ('<table:table-row table:number-rows-repeated="1048575"><table:table-cell '
            'table:number-columns-repeated="5"/><table:table-cell office:value-type="string" '
            'table:number-columns-repeated="16379"><text:p>x</text:p></table:table-cell>'
            '</table:table-row>')
    header = ods_row("codigo", "nome", "CPF", "renda", "dn")
    write_zip(f"{out}/right_of_header.ods",
              {"content.xml": ods_content(ods_table("S", header + wide))}, ODS_MIME)
    # The last row a sheet holds, and one past it.
    for name, last in (("last_row", 1048576), ("past_last_row", 1048577)):
        write_zip(f"{out}/{name}.xlsx", xlsx([("S", inline_row(1, "a") + inline_row(last, "b"))]))
        rows = ods_row("a") + ods_row(None, repeat=last - 2) + ods_row("b")
        write_zip(f"{out}/{name}.ods", {"content.xml": ods_content(ods_table("S", rows))},
                  ODS_MIME)


def basic(out):
    sheet_files(out)
    cap_files(out)
    write_zip(f"{out}/basic.xlsx", xlsx([("Clientes", MAIN_SHEET), ("Outra folha",
              '<row r="2"><c r="B2"><v>3</v></c></row>')], SHARED, STYLES))
    # The 1904 system as openpyxl spells it, and as LibreOffice does.
    for name, spelling in (("d1904", True), ("d1904_true", "true")):
        write_zip(f"{out}/{name}.xlsx", xlsx([("S", '<row r="1"><c r="A1" s="1"><v>0</v></c>'
                  '<c r="B1" s="1"><v>27833</v></c></row>')], styles=STYLES, date1904=spelling))
    write_zip(f"{out}/basic.ods", {"content.xml": ods_content(ODS_TABLES)}, ODS_MIME)
    write_zip(f"{out}/odt.ods", {"content.xml": ods_content("")},
              ("mimetype", "application/vnd.oasis.opendocument.text"))
    write_zip(f"{out}/plain.zip", {"a.txt": "hello"})

    # Hostile parts.
    laughs = ('<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">'
              + "".join(f'<!ENTITY {chr(98 + i)} "' + f"&{chr(97 + i)};" * 10 + '">'
                        for i in range(8)) + ']>')
    write_zip(f"{out}/laughs.xlsx", xlsx([("S", '<row r="1"><c r="A1" t="inlineStr"><is><t>'
              '&i;</t></is></c></row>')], sheet_prefix=laughs))
    write_zip(f"{out}/doctype.xlsx", xlsx([("S", "")],
              sheet_prefix='<?xml version="1.0"?><!DOCTYPE worksheet SYSTEM "x.dtd">'))
    write_zip(f"{out}/malformed.xlsx", xlsx([("S", '<row r="1"><c r="A1"><v>1</c></row>')]))
    # The blanks before the first row: a reader that stops at a sheet with
    # no header would not inflate blanks after it.
    write_zip(f"{out}/bomb.xlsx", xlsx([("S", " " * 4_000_000 +
                                             '<row r="1"><c r="A1"><v>1</v></c></row>')]))
    # The same bomb with its declared size made small: what inflates is
    # still bounded, and the archive is found damaged.
    data = bytearray(open(f"{out}/bomb.xlsx", "rb").read())
    zin = zipfile.ZipFile(io.BytesIO(bytes(data)))
    info = zin.getinfo("xl/worksheets/sheet1.xml")
    for sig, off in ((b"PK\3\4", 22), (b"PK\1\2", 24)):
        pos = 0
        while (pos := data.find(sig, pos)) >= 0:
            name_at = pos + (30 if sig == b"PK\3\4" else 46)
            if data[name_at:name_at + len(info.filename)] == info.filename.encode():
                struct.pack_into("<I", data, pos + off, 100)
            pos += 4
    open(f"{out}/bomb_lying.xlsx", "wb").write(data)
    whole = open(f"{out}/basic.xlsx", "rb").read()
    open(f"{out}/truncated.xlsx", "wb").write(whole[:len(whole) // 2])
    open(f"{out}/encrypted.xlsx", "wb").write(cfb("EncryptedPackage"))
    open(f"{out}/old.xls", "wb").write(cfb("Workbook"))


def with_openpyxl(out):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Clientes"
    ws.append(["Código", "Nome", "CPF", "Renda", "Data de nascimento"])
    ws.append([12, "Maria Conceição", "00123456789", 1500.5, datetime.date(1980, 3, 15)])
    ws.append([13, "=1+1", "007", 0.1, "=A2+1"])
    ws["E2"].number_format = "dd/mm/yyyy"
    wb.create_sheet("Segunda").append(["x"])
    wb.save(f"{out}/openpyxl.xlsx")


if __name__ == "__main__":
    {"basic": basic, "openpyxl": with_openpyxl}[sys.argv[1]](sys.argv[2])
