#!/usr/bin/env python3
"""Writes a register-like .xlsx of N rows (default 1,000,000) as spreadsheet
programs save it: names and CPFs as shared strings, incomes as numbers,
birth dates as date-formatted serials; for bench/le_planilha.

  gera_planilha.py ARQUIVO.xlsx [N]
"""
import random
import sys
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def main(path, n):
    rnd = random.Random(17)
    first = ["Maria", "José", "Ana", "João", "Antônio", "Francisca", "Carlos", "Paulo", "Luíza"]
    last = ["Silva", "Santos", "Oliveira", "Souza", "Conceição", "Pereira", "Lima", "Gonçalves"]
    strings = ["Código", "Nome", "CPF", "Renda", "Data de nascimento"]
    rows = ['<row r="1">' + "".join(f'<c r="{c}1" t="s"><v>{i}</v></c>'
                                    for i, c in enumerate("ABCDE")) + "</row>"]
    for r in range(2, n + 2):
        name = f"{rnd.choice(first)} {rnd.choice(last)} {rnd.choice(last)} {r}"
        cpf = f"{rnd.randrange(10**11):011d}"
        strings += [name, cpf]
        k = len(strings)
        income = f"{rnd.randrange(100000, 2000000) / 100:.2f}".rstrip("0").rstrip(".")
        rows.append(f'<row r="{r}"><c r="A{r}"><v>{r - 1}</v></c><c r="B{r}" t="s"><v>{k - 2}'
                    f'</v></c><c r="C{r}" t="s"><v>{k - 1}</v></c><c r="D{r}" s="1"><v>{income}'
                    f'</v></c><c r="E{r}" s="2"><v>{rnd.randrange(7000, 40000)}</v></c></row>')
    sst = "".join(f"<si><t>{s}</t></si>" for s in strings)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"/>')
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/'
                   f'package/2006/relationships"><Relationship Id="r1" Type="{REL}officeDocument"'
                   ' Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="r1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="r2" Type="{REL}sharedStrings" Target="sharedStrings.xml"/>'
                   f'<Relationship Id="r3" Type="{REL}styles" Target="styles.xml"/>'
                   "</Relationships>")
        z.writestr("xl/workbook.xml", f'<workbook {NS} xmlns:r="{REL[:-1]}"><sheets><sheet '
                   'name="Clientes" sheetId="1" r:id="r1"/></sheets></workbook>')
        z.writestr("xl/styles.xml", f'<styleSheet {NS}><numFmts><numFmt numFmtId="164" '
                   'formatCode="dd/mm/yyyy"/></numFmts><cellXfs><xf numFmtId="0"/>'
                   '<xf numFmtId="4"/><xf numFmtId="164"/></cellXfs></styleSheet>')
        z.writestr("xl/sharedStrings.xml", f"<sst {NS}>{sst}</sst>")
        z.writestr("xl/worksheets/sheet1.xml",
                   f"<worksheet {NS}><sheetData>{''.join(rows)}</sheetData></worksheet>")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000)
