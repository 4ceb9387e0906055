#!/usr/bin/env python3
"""Writes the workbook reader's test files into a directory.

  make_workbooks.py basic DIR     small .xlsx and .ods parts written by hand
                                  (standard library only), hostile archives,
                                  compound files
  make_workbooks.py openpyxl DIR  a workbook saved by openpyxl
"""
import datetime
import io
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


def xlsx(sheets, shared=None, styles=None, date1904=False, sheet_prefix=""):
    """sheets: list of (name, sheetData xml)."""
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
    pr = '<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>"
    listed = "".join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                     for i, (n, _) in enumerate(sheets))
    parts["xl/workbook.xml"] = f"<workbook {NS} {NS_R}>{pr}<sheets>{listed}</sheets></workbook>"
    for i, (_, data) in enumerate(sheets):
        parts[f"xl/worksheets/sheet{i + 1}.xml"] = (
            f"{sheet_prefix}<worksheet {NS}><sheetData>{data}</sheetData></worksheet>")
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


def ods_content(tables):
    return ('<office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
            'office:version="1.3"><office:body><office:spreadsheet>' + tables +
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


def basic(out):
    write_zip(f"{out}/basic.xlsx", xlsx([("Clientes", MAIN_SHEET), ("Outra folha",
              '<row r="2"><c r="B2"><v>3</v></c></row>')], SHARED, STYLES))
    write_zip(f"{out}/d1904.xlsx", xlsx([("S", '<row r="1"><c r="A1" s="1"><v>0</v></c>'
              '<c r="B1" s="1"><v>27833</v></c></row>')], styles=STYLES, date1904=True))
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
