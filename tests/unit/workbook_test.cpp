// The workbook reader: format identification, the cells of .xlsx and .ods
// files as typed, dates in both systems, and hostile archives. The files are
// written at test time by tests/unit/data/make_workbooks.py (standard Python,
// and openpyxl or LibreOffice for the files those programs save).
#include "unit_support.h"
#include "workbook/workbook_format.h"
#ifdef CAD_CLIENT_COM_PLANILHAS
#include "workbook/workbook.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A test needing a program that may be missing: it fails when the build
// asks for the spreadsheet tools (CAD_CLIENT_EXIGE_PLANILHAS=1), and skips
// otherwise, naming the Debian package.
#define REQUIRE_TOOL(available, what)                                                              \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            const char *exige = std::getenv("CAD_CLIENT_EXIGE_PLANILHAS");                         \
            if (exige && std::string(exige) == "1")                                                \
                FAIL() << "missing " << (what);                                                    \
            GTEST_SKIP() << "needs " << (what);                                                    \
        }                                                                                          \
    } while (0)

// std::system goes through the shell, which is why callers may pass builtins such as "command -v"
// and chains with &&. The redirection binds to the last command of a chain. Only exit status 0
// counts as success.
bool runs(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The files, written once for all the tests.
class Fixtures {
  public:
    // The static local is built on the first call, so the script runs once per process, and not at
    // all if no test that needs the files is selected. Its directory lasts until the process
    // exits.
    static Fixtures &get() {
        static Fixtures f;
        return f;
    }
    bool python_found = false;
    bool basic_ok = false;
    std::string path(const std::string &name) const { return dir / name; }
    TempDir dir;

  private:
    // The members are initialized before this body runs, so dir already exists when its path goes
    // into the command. A failure is only recorded here; REQUIRE_BASIC reports it in each test
    // that needs the files.
    Fixtures() {
        python_found = runs("command -v python3");
        basic_ok =
            runs(std::string("python3 ") + WORKBOOK_FIXTURES + " basic " + dir.path().string());
    }
};

// The order separates two cases: without python3 the test is skipped or failed by REQUIRE_TOOL,
// while a script that ran and failed is always a failure. Both macros leave by returning from the
// enclosing function, so they belong directly in a test body; in a helper they would end only the
// helper.
#define REQUIRE_BASIC()                                                                            \
    REQUIRE_TOOL(Fixtures::get().python_found, "python3 (Debian package python3)");                \
    ASSERT_TRUE(Fixtures::get().basic_ok) << WORKBOOK_FIXTURES << " failed"

TEST(WorkbookFormat, IdentifiedByContentNotName) {
    REQUIRE_BASIC();
    struct Case {
        std::string contents;
        formato_arquivo expected;
    };
    // "PK" alone is too short to be a ZIP signature and counts as text; the four bytes "PK\3\4"
    // are enough. The encrypted file appears twice because its kind depends on the directory of
    // the compound file: whole it is pasta_cifrada, cut to 600 bytes it can only be called
    // xls_antigo.
    const Case cases[] = {
        {"codigo;nome\n1;Ana\n", formato_arquivo::texto},
        {"", formato_arquivo::texto},
        {"PK", formato_arquivo::texto},
        {std::string("PK\3\4", 4), formato_arquivo::pasta_zip},
        {read_bytes(Fixtures::get().path("basic.xlsx")), formato_arquivo::pasta_zip},
        {read_bytes(Fixtures::get().path("basic.ods")), formato_arquivo::pasta_zip},
        {read_bytes(Fixtures::get().path("encrypted.xlsx")), formato_arquivo::pasta_cifrada},
        {read_bytes(Fixtures::get().path("old.xls")), formato_arquivo::xls_antigo},
        // A compound file cut short of its directory is still no CSV.
        {read_bytes(Fixtures::get().path("encrypted.xlsx")).substr(0, 600),
         formato_arquivo::xls_antigo},
    };
    for (const auto &c : cases)
        EXPECT_EQ(identifica_formato(c.contents), c.expected) << c.contents.substr(0, 16);
}

#ifdef CAD_CLIENT_COM_PLANILHAS

// The Python with openpyxl: the first on PATH, or Debian's own.
std::string python_with_openpyxl() {
    // Having python3 is not enough: each candidate must manage the import itself, since the first
    // on PATH may be an installation without the package. An empty result means that neither can.
    for (const char *python : {"python3", "/usr/bin/python3"})
        if (runs(std::string(python) + " -c 'import openpyxl'"))
            return python;
    return {};
}

// The text is a std::string of its own, so a Reading stays usable after the file's bytes, which
// are local to read_workbook, are gone.
struct Cell {
    tipo_celula tipo;
    std::string valor;
    bool formula = false;
    bool formato_data = false;
};

struct Reading {
    bool ok = false;
    std::string motivo;
    info_pasta info;
    std::map<std::string, Cell> cells; // by cell name
    std::vector<std::string> rows;     // "sheet:number" in the order handed over
    std::vector<std::string> hidden;   // the rows of hidden sheets among them
    std::vector<std::uint32_t> sheets; // each row's sheet index
};

// Reads the file whole; `answer` decides what to say after each row.
Reading read_workbook(const std::string &file,
                      std::function<resposta_linha(const linha_de_celulas &)> answer = {}) {
    Reading r;
    std::string data = read_bytes(file);
    r.ok = le_pasta_de_trabalho(
        data,
        [&](const linha_de_celulas &linha) {
            r.rows.push_back(std::string(linha.nome_da_folha) + ":" + std::to_string(linha.numero));
            if (linha.folha_oculta)
                r.hidden.push_back(r.rows.back());
            r.sheets.push_back(linha.folha);
            for (const celula &c : linha.celulas)
                r.cells[nome_da_celula(linha.nome_da_folha, linha.numero, c.coluna)] =
                    Cell{c.tipo, std::string(c.valor), c.formula, c.formato_data};
            return answer ? answer(linha) : resposta_linha::continua;
        },
        r.info, r.motivo);
    return r;
}

using T = tipo_celula;

// Only the listed cells are compared; an extra cell in the file goes unnoticed unless it is listed
// as vazia. Values are compared as text, so "1500.50" and "1500.5" differ.
void expect_cells(const Reading &r, const std::vector<std::pair<std::string, Cell>> &expected) {
    for (const auto &[name, cell] : expected) {
        auto it = r.cells.find(name);
        // An empty cell is expected to be missing from the map. One handed over with type vazia
        // would also fail here.
        if (cell.tipo == T::vazia) {
            EXPECT_EQ(it, r.cells.end()) << name << " should be empty";
            continue;
        }
        // This must come before the iterator is dereferenced. It returns from this helper only:
        // the remaining cells go unchecked, but the calling test continues.
        ASSERT_NE(it, r.cells.end()) << name;
        EXPECT_EQ(it->second.tipo, cell.tipo) << name;
        EXPECT_EQ(it->second.valor, cell.valor) << name;
        EXPECT_EQ(it->second.formula, cell.formula) << name;
        EXPECT_EQ(it->second.formato_data, cell.formato_data) << name;
    }
}

TEST(WorkbookXlsx, CellsAsTyped) {
    REQUIRE_BASIC();
    Reading r = read_workbook(Fixtures::get().path("basic.xlsx"));
    ASSERT_TRUE(r.ok) << r.motivo;
    EXPECT_EQ(r.info.tipo, tipo_pasta::xlsx);
    EXPECT_EQ(r.info.datas, sistema_datas::d1900);
    // Numbers stay as stored, and formato_data alone tells a date from a plain number: C3 holds
    // serial 29295, which is 15/03/1980, while H3 is typed as a date and carries ISO text. A
    // formula keeps the type of its stored value and sets the flag, as in D4; with no usable value
    // it becomes formula_sem_valor, as in E4.
    expect_cells(r, {
                        {"Clientes!A1", {T::texto, "Código"}},
                        {"Clientes!B1", {T::texto, "Maria Conceição"}}, // runs joined, no phonetics
                        {"Clientes!C1", {T::texto, "inline"}},
                        {"Clientes!D1", {T::vazia, ""}},
                        {"Clientes!E1", {T::texto, " 007 "}},
                        // characters XML cannot hold, and '_' before such a form
                        {"Clientes!F1", {T::texto, "a\r\nb _x0041_ é _xD800_ _x12_"}},
                        {"Clientes!G1", {T::texto, "A"}},
                        {"Clientes!A3", {T::numero, "1500.50"}}, // the stored text exactly
                        {"Clientes!B3", {T::numero, "1E-3"}},
                        {"Clientes!C3", {T::numero, "29295", false, true}}, // built-in 14
                        {"Clientes!D3", {T::numero, "61", false, true}},    // dd/mm/yyyy
                        {"Clientes!E3", {T::numero, "5"}},                  // "dia" quoted
                        {"Clientes!F3", {T::numero, "6"}},                  // [Red] bracketed
                        {"Clientes!G3", {T::numero, "7"}},                  // built-in 4
                        {"Clientes!H3", {T::data, "1980-03-15"}},
                        {"Clientes!A4", {T::booleano, "1"}},
                        {"Clientes!B4", {T::booleano, "0"}},
                        {"Clientes!C4", {T::erro, "#DIV/0!"}},
                        {"Clientes!D4", {T::numero, "2", true}},
                        {"Clientes!E4", {T::formula_sem_valor, "", true}},
                        {"Clientes!F4", {T::texto, "ab", true}},
                        {"Clientes!G4", {T::formula_sem_valor, "", true}},
                        {"Clientes!H4", {T::vazia, ""}},
                        {"Clientes!I4", {T::vazia, ""}},    // a formula's type, no formula
                        {"Clientes!A5", {T::numero, "10"}}, // no r: the next row, column A
                        {"Clientes!B5", {T::numero, "11"}},
                        {"'Outra folha'!B2", {T::numero, "3"}},
                    });
    // Row 2 of the first sheet is empty and so never handed over. The sheet name is plain here,
    // while the keys of cells quote it when it holds a space.
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Clientes:1", "Clientes:3", "Clientes:4",
                                                "Clientes:5", "Outra folha:2"}));
}

TEST(WorkbookXlsx, CallerChoosesTheSheet) {
    REQUIRE_BASIC();
    Reading skip = read_workbook(Fixtures::get().path("basic.xlsx"), [](const linha_de_celulas &) {
        return resposta_linha::proxima_folha;
    });
    ASSERT_TRUE(skip.ok) << skip.motivo;
    EXPECT_EQ(skip.rows, (std::vector<std::string>{"Clientes:1", "Outra folha:2"}));
    Reading stop = read_workbook(Fixtures::get().path("basic.xlsx"),
                                 [](const linha_de_celulas &) { return resposta_linha::para; });
    ASSERT_TRUE(stop.ok) << stop.motivo;
    EXPECT_EQ(stop.rows, (std::vector<std::string>{"Clientes:1"}));
}

TEST(WorkbookXlsx, ACallbackExceptionComesOutWhole) {
    REQUIRE_BASIC();
    for (const char *file : {"basic.xlsx", "basic.ods"}) {
        EXPECT_THROW(read_workbook(Fixtures::get().path(file),
                                   [](const linha_de_celulas &) -> resposta_linha {
                                       throw std::runtime_error("stop");
                                   }),
                     std::runtime_error)
            << file;
    }
}

TEST(WorkbookXlsx, Date1904System) {
    REQUIRE_BASIC();
    // date1904 as openpyxl writes it ("1") and as LibreOffice does ("true").
    for (const char *file : {"d1904.xlsx", "d1904_true.xlsx"}) {
        Reading r = read_workbook(Fixtures::get().path(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.motivo;
        EXPECT_EQ(r.info.datas, sistema_datas::d1904) << file;
        data_civil d;
        std::string motivo;
        celula c{1, T::numero, false, true, r.cells.at("S!B1").valor};
        ASSERT_TRUE(data_da_celula(c, r.info.datas, d, motivo)) << motivo;
        EXPECT_EQ((std::vector<int>{d.dia, d.mes, d.ano}), (std::vector<int>{15, 3, 1980})) << file;
    }
}

TEST(WorkbookXlsx, ACellWithoutItsOwnStyleTakesItsRowsThenItsColumns) {
    REQUIRE_BASIC();
    Reading r = read_workbook(Fixtures::get().path("column_styles.xlsx"));
    ASSERT_TRUE(r.ok) << r.motivo;
    const Cell plain{T::numero, "29295"}, date{T::numero, "29295", false, true};
    expect_cells(r, {
                        {"S!A1", plain}, // no style anywhere
                        {"S!B1", date},  // its column's
                        {"S!C1", plain}, // its own s="0" over its column's
                        {"S!D1", plain}, // a column without a style
                        {"S!E1", date},  // another column's range
                        {"S!A2", date},  // its row's, which has customFormat
                        {"S!B2", plain}, // its own over its row's
                        {"S!A3", plain}, // a row's s without customFormat styles nothing
                    });
}

TEST(WorkbookSheets, AHiddenSheetGivesOnlyItsFirstRow) {
    REQUIRE_BASIC();
    struct Case {
        const char *file;
        std::vector<std::string> rows, hidden;
        std::vector<std::uint32_t> sheets;
    };
    const Case cases[] = {
        {"hidden.xlsx",
         {"Velha:1", "Muito:1", "Clientes:1", "Clientes:2"},
         {"Velha:1", "Muito:1"},
         {0, 1, 2, 2}},
        {"hidden.ods", {"Velha:1", "Clientes:1", "Clientes:2"}, {"Velha:1"}, {0, 1, 1}},
    };
    for (const auto &c : cases) {
        Reading r = read_workbook(Fixtures::get().path(c.file));
        ASSERT_TRUE(r.ok) << c.file << ": " << r.motivo;
        EXPECT_EQ(r.rows, c.rows) << c.file;
        EXPECT_EQ(r.hidden, c.hidden) << c.file;
        EXPECT_EQ(r.sheets, c.sheets) << c.file;
    }
}

TEST(WorkbookOds, OnlyTheCellsOwnParagraphsAreItsText) {
    REQUIRE_BASIC();
    Reading r = read_workbook(Fixtures::get().path("shapes.ods"));
    ASSERT_TRUE(r.ok) << r.motivo;
    expect_cells(r, {{"S!A1", {T::texto, "Ana"}}}); // not the shape's nor the image's text
}

TEST(WorkbookSheets, CellsRightOfTheHeaderAreDroppedUnexpanded) {
    REQUIRE_BASIC();
    // The first row is the header: after it, the rows hold nothing left of
    // its last cell, and a repeat right of it is never expanded (a million
    // rows of 16,382 cells each would take minutes).
    auto header_then_stop = [](const linha_de_celulas &l) {
        return l.numero == 1 ? resposta_linha::ate_a_ultima_coluna : resposta_linha::para;
    };
    Reading ods = read_workbook(Fixtures::get().path("right_of_header.ods"), header_then_stop);
    ASSERT_TRUE(ods.ok) << ods.motivo;
    EXPECT_EQ(ods.rows, (std::vector<std::string>{"S:1"}));
    Reading xlsx = read_workbook(Fixtures::get().path("basic.xlsx"), [](const linha_de_celulas &) {
        return resposta_linha::ate_a_ultima_coluna;
    });
    ASSERT_TRUE(xlsx.ok) << xlsx.motivo;
    expect_cells(xlsx, {{"Clientes!G3", {T::numero, "7"}},
                        {"Clientes!H3", {T::vazia, ""}},          // right of G1, the header's last
                        {"'Outra folha'!B2", {T::numero, "3"}}}); // another sheet, no limit
}

// The two systems differ by 1462 days: 15/03/1980 is 29295 in one and 29295 - 1462 = 27833 in the
// other. In the 1900 system 61 is 01/03/1900, the earliest serial accepted here; 1 and 60 are
// refused. A zero fraction or a midnight time passes, but half a day or noon does not, since it
// would be lost in a plain date.
TEST(WorkbookDates, SerialsAndIsoDates) {
    struct Case {
        tipo_celula tipo;
        bool formato_data;
        const char *valor;
        sistema_datas sistema;
        int dia, mes, ano; // 0: refused
    };
    const auto s1900 = sistema_datas::d1900, s1904 = sistema_datas::d1904;
    const Case cases[] = {
        {T::numero, true, "61", s1900, 1, 3, 1900},
        {T::numero, true, "29295", s1900, 15, 3, 1980},
        {T::numero, true, "29295.0", s1900, 15, 3, 1980},
        {T::numero, true, "2958465", s1900, 31, 12, 9999},
        {T::numero, true, "2958466", s1900, 0, 0, 0},
        {T::numero, true, "60", s1900, 0, 0, 0}, // the 29/02/1900 that never was
        {T::numero, true, "1", s1900, 0, 0, 0},
        {T::numero, true, "-1", s1900, 0, 0, 0},
        {T::numero, true, "29295.5", s1900, 0, 0, 0},
        {T::numero, true, "abc", s1900, 0, 0, 0},
        {T::numero, true, "0", s1904, 1, 1, 1904},
        {T::numero, true, "27833", s1904, 15, 3, 1980},
        {T::numero, true, "-1", s1904, 0, 0, 0},
        {T::numero, false, "29295", s1900, 0, 0, 0}, // not shown as a date
        {T::texto, false, "15/03/1980", s1900, 0, 0, 0},
        {T::data, false, "1980-03-15", s1900, 15, 3, 1980},
        {T::data, false, "2000-02-29T00:00:00", s1904, 29, 2, 2000},
        {T::data, false, "1980-03-15T00:00:00.000Z", s1900, 15, 3, 1980},
        {T::data, false, "1980-03-15T12:00:00", s1900, 0, 0, 0},
        {T::data, false, "1900-02-29", s1900, 0, 0, 0},
        {T::data, false, "80-03-15", s1900, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Both outputs are new for each case, so a reason left from an earlier refusal cannot
        // satisfy the check for a non-empty one.
        data_civil d;
        std::string motivo;
        bool ok =
            data_da_celula(celula{0, c.tipo, false, c.formato_data, c.valor}, c.sistema, d, motivo);
        EXPECT_EQ(ok, c.dia != 0) << c.valor << ": " << motivo;
        // The date is read only when success was both returned and expected; a wrong verdict has
        // already been reported above.
        if (ok && c.dia != 0) {
            EXPECT_EQ((std::vector<int>{d.dia, d.mes, d.ano}),
                      (std::vector<int>{c.dia, c.mes, c.ano}))
                << c.valor;
        }
        if (!ok) {
            EXPECT_FALSE(motivo.empty()) << c.valor;
        }
    }
}

TEST(WorkbookOds, CellsAsTypedAndRepeatsExpanded) {
    REQUIRE_BASIC();
    Reading r = read_workbook(Fixtures::get().path("basic.ods"));
    ASSERT_TRUE(r.ok) << r.motivo;
    EXPECT_EQ(r.info.tipo, tipo_pasta::ods);
    // The pair of 1500.5 cells in B2 and C2 comes back in row 3, as repeats are handed over one by
    // one under their own numbers. A covered cell still takes up a column: "merged" is in I7, J7
    // is empty and "after" lands in K7, not J7.
    expect_cells(r, {
                        {"Clientes!A1", {T::texto, "Nome"}},
                        {"Clientes!B1", {T::vazia, ""}},
                        // spaces, tab, line break, span and paragraphs; the annotation left out
                        {"Clientes!D1", {T::texto, "a   b\tc\nd e\nf"}},
                        {"Clientes!A2", {T::vazia, ""}},
                        {"Clientes!B2", {T::numero, "1500.5"}},
                        {"Clientes!C2", {T::numero, "1500.5"}},
                        {"Clientes!D2", {T::vazia, ""}},
                        {"Clientes!B3", {T::numero, "1500.5"}},
                        {"Clientes!C3", {T::numero, "1500.5"}},
                        {"Clientes!A7", {T::numero, "0.15"}},
                        {"Clientes!B7", {T::numero, "7"}},
                        {"Clientes!C7", {T::data, "1980-03-15"}},
                        {"Clientes!D7", {T::booleano, "1"}},
                        {"Clientes!E7", {T::erro, "#DIV/0!", true}},
                        {"Clientes!F7", {T::numero, "4", true}},
                        {"Clientes!G7", {T::formula_sem_valor, "", true}},
                        {"Clientes!H7", {T::texto, "sv"}},
                        {"Clientes!I7", {T::texto, "merged"}},
                        {"Clientes!J7", {T::vazia, ""}}, // covered by the merge
                        {"Clientes!K7", {T::texto, "after"}},
                        {"'Outra folha'!A1", {T::texto, "x"}},
                    });
    // Rows 4 to 6 and the trailing million are empty: never handed over.
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Clientes:1", "Clientes:2", "Clientes:3",
                                                "Clientes:7", "Outra folha:1"}));
}

TEST(WorkbookOds, SkippingASheetSkipsItsRepeatedRows) {
    REQUIRE_BASIC();
    Reading r = read_workbook(Fixtures::get().path("basic.ods"), [](const linha_de_celulas &l) {
        return l.numero == 2 ? resposta_linha::proxima_folha : resposta_linha::continua;
    });
    ASSERT_TRUE(r.ok) << r.motivo;
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Clientes:1", "Clientes:2", "Outra folha:1"}));
}

TEST(WorkbookRefused, DamagedAndHostileFilesNameThePart) {
    REQUIRE_BASIC();
    struct Case {
        const char *file;
        const char *reason; // the start of the reason
    };
    const Case cases[] = {
        {"laughs.xlsx", "xl/worksheets/sheet1.xml: declaração DOCTYPE não é aceita"},
        {"doctype.xlsx", "xl/worksheets/sheet1.xml: declaração DOCTYPE não é aceita"},
        {"malformed.xlsx", "xl/worksheets/sheet1.xml: XML malformado na linha 1, coluna "},
        {"bomb.xlsx", "xl/worksheets/sheet1.xml: descompactada passaria de "},
        {"bomb_lying.xlsx", "xl/worksheets/sheet1.xml: arquivo ZIP danificado"},
        {"truncated.xlsx", "arquivo ZIP danificado ou incompleto"},
        {"odt.ods", "é um documento OpenDocument mas não uma planilha"},
        {"plain.zip", "arquivo ZIP que não é uma pasta de trabalho .xlsx nem .ods"},
        {"old.xls", "arquivo ZIP danificado ou incompleto"},
    };
    for (const auto &c : cases) {
        int rows = 0;
        Reading r = read_workbook(Fixtures::get().path(c.file), [&](const linha_de_celulas &) {
            ++rows;
            return resposta_linha::continua;
        });
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_EQ(r.motivo.rfind(c.reason, 0), 0u) << c.file << ": " << r.motivo;
        if (std::string(c.file).find("bomb") == std::string::npos) {
            EXPECT_EQ(rows, 0) << c.file;
        }
    }
}

TEST(WorkbookRefused, CapsMetAsTheTextGrowsAndBeforeARepeatIsExpanded) {
    REQUIRE_BASIC();
    struct Case {
        const char *file;
        const char *reason; // empty: read
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // The part is broken after the string: only a cap checked as the
        // string grows speaks first.
        {"long_shared.xlsx", "xl/sharedStrings.xml: texto compartilhado passa de 1 MiB", {}},
        {"wide_row.ods", "S: linha 1 com mais de 16 MiB de texto", {}},
        // Refused before a row of the repeat is handed over.
        {"repeat_past_cap.ods", "S: mais de 1048576 linhas", {"S:1"}},
        {"last_row.xlsx", "", {"S:1", "S:1048576"}},
        {"last_row.ods", "", {"S:1", "S:1048576"}},
        {"past_last_row.xlsx", "S: mais de 1048576 linhas", {"S:1"}},
        {"past_last_row.ods", "S: mais de 1048576 linhas", {"S:1"}},
    };
    for (const auto &c : cases) {
        Reading r = read_workbook(Fixtures::get().path(c.file));
        EXPECT_EQ(r.ok, std::string(c.reason).empty()) << c.file << ": " << r.motivo;
        EXPECT_EQ(r.motivo, c.reason) << c.file;
        EXPECT_EQ(r.rows, c.rows) << c.file;
    }
}

TEST(WorkbookRefused, CellNamesQuoteSheetNames) {
    // Columns count from 0 and rows from 1: 3 is D, 25 would be Z, 26 is AA, and 16383 is XFD, the
    // last column of an .xlsx sheet. A quote inside a quoted sheet name is doubled.
    EXPECT_EQ(nome_da_celula("Clientes", 7, 3), "Clientes!D7");
    EXPECT_EQ(nome_da_celula("Plan 1", 1, 26), "'Plan 1'!AA1");
    EXPECT_EQ(nome_da_celula("O'Neil", 2, 16383), "'O''Neil'!XFD2");
}

// What openpyxl saves, and that file converted to .ods by LibreOffice (which
// computes the formulas openpyxl leaves without a value).
class SavedByPrograms : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each has its own directory and
    // looks for Python again.
    TempDir dir;
    std::string python = python_with_openpyxl();
    // Also false when no suitable Python was found, so tests call REQUIRE_TOOL first to turn that
    // case into a skip.
    bool make_openpyxl() {
        return !python.empty() &&
               runs(python + " " + WORKBOOK_FIXTURES + " openpyxl " + dir.path().string());
    }
};

TEST_F(SavedByPrograms, Openpyxl) {
    REQUIRE_TOOL(!python.empty(), "openpyxl (Debian package python3-openpyxl)");
    ASSERT_TRUE(make_openpyxl());
    Reading r = read_workbook(dir / "openpyxl.xlsx");
    ASSERT_TRUE(r.ok) << r.motivo;
    // openpyxl writes formulas without computing them, so B3 has no value to read. C2 and C3 are
    // text cells and keep their leading zeros.
    expect_cells(r, {
                        {"Clientes!A1", {T::texto, "Código"}},
                        {"Clientes!A2", {T::numero, "12"}},
                        {"Clientes!B2", {T::texto, "Maria Conceição"}},
                        {"Clientes!C2", {T::texto, "00123456789"}},
                        {"Clientes!D2", {T::numero, "1500.5"}},
                        {"Clientes!E2", {T::numero, "29295", false, true}},
                        {"Clientes!B3", {T::formula_sem_valor, "", true}},
                        {"Clientes!C3", {T::texto, "007"}},
                        {"Clientes!D3", {T::numero, "0.1"}},
                        {"Segunda!A1", {T::texto, "x"}},
                    });
}

TEST_F(SavedByPrograms, LibreOffice) {
    REQUIRE_TOOL(!python.empty(), "openpyxl (Debian package python3-openpyxl)");
    REQUIRE_TOOL(runs("command -v soffice"), "LibreOffice (Debian package libreoffice-calc-nogui)");
    ASSERT_TRUE(make_openpyxl());
    std::string profile = "file://" + (dir / "profile");
    // The cd happens in the shell that std::system starts, so the relative names below resolve in
    // the temporary directory while the test process stays where it was.
    std::string soffice = "cd " + dir.path().string() +
                          " && soffice -env:UserInstallation=" + profile + " --headless ";
    ASSERT_TRUE(runs(soffice + "--convert-to ods --outdir . openpyxl.xlsx"));
    Reading r = read_workbook(dir / "openpyxl.ods");
    ASSERT_TRUE(r.ok) << r.motivo;
    // The same date changes form: the .xlsx held serial 29295 with a date format, the .ods holds a
    // typed date in ISO text. B3 now has the value 2, computed during the conversion.
    expect_cells(r, {
                        {"Clientes!A1", {T::texto, "Código"}},
                        {"Clientes!A2", {T::numero, "12"}},
                        {"Clientes!C2", {T::texto, "00123456789"}},
                        {"Clientes!D2", {T::numero, "1500.5"}},
                        {"Clientes!E2", {T::data, "1980-03-15"}},
                        {"Clientes!B3", {T::numero, "2", true}},
                        {"Clientes!E3", {T::numero, "13", true}},
                        {"Segunda!A1", {T::texto, "x"}},
                    });

    // Saved back as .xlsx by LibreOffice: shared strings, its own styles.
    ASSERT_TRUE(runs(soffice + "--convert-to xlsx --outdir lo openpyxl.ods"));
    // The second conversion goes to lo because its result is again called openpyxl.xlsx and would
    // otherwise replace the file openpyxl saved.
    Reading x = read_workbook(dir / "lo/openpyxl.xlsx");
    ASSERT_TRUE(x.ok) << x.motivo;
    // The date is back to serial 29295 with a date format, and B3 keeps both its formula and the
    // computed value, unlike in the file openpyxl wrote.
    expect_cells(x, {
                        {"Clientes!A1", {T::texto, "Código"}},
                        {"Clientes!B2", {T::texto, "Maria Conceição"}},
                        {"Clientes!C2", {T::texto, "00123456789"}},
                        {"Clientes!D2", {T::numero, "1500.5"}},
                        {"Clientes!E2", {T::numero, "29295", false, true}},
                        {"Clientes!B3", {T::numero, "2", true}},
                        {"Segunda!A1", {T::texto, "x"}},
                    });
}

#endif

} // namespace
