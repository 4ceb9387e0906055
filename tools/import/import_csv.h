// Reading a CSV file as the exporter or a spreadsheet program saves it,
// without guessing: everything is decided by strong signals before the first
// row is read, and one rule holds for the whole file.
//   - Encoding: UTF-8, with or without its byte-order mark, unless the
//     operator names another (--codificacao, common/encoding.h): a file that
//     is not UTF-8 is refused at its first byte that is not, and the message
//     names the option. A file read in a named encoding must not be UTF-8
//     after all (its mark, or well-formed multi-byte sequences and nothing
//     else), and every byte must be a character there. A file mixing
//     well-formed multi-byte sequences with bytes that are not UTF-8 is
//     refused at its first such byte, whatever was named: two decodings in
//     one file would garble half of it either way.
//   - Separator: the one of ';', ',' and tab that splits the header into at
//     least two of the column names (import_rows.h); none, or more than one,
//     and the file is refused, naming the header.
//   - The spreadsheet header is exactly exporta_clientes --planilha's five
//     names in its order (cabecalho_planilha), compared without case and
//     accents, whatever the separator.
//   - Incomes use a decimal comma with ';' or with the spreadsheet header,
//     else a decimal point (renda_do_texto).
//   - With the spreadsheet header, one leading ' comes off a cell only when
//     the exporter put it there (sem_protecao, common/csv.h); elsewhere cells are
//     taken as they stand.
#pragma once

#include "common/encoding.h"
#include "import/import_rows.h"

#include <optional>
#include <string>
#include <string_view>

// Reads the CSV file whose bytes are `bruto` and hands its header and rows to
// `destino`, in the file's order; a refused file hands a problem and no
// header. The file is read in `lida_em` when given, else as UTF-8. Quotes
// left open or followed by text spoil their row only (a problem on its
// line); blank rows and rows of empty fields are skipped. Throws
// std::bad_alloc when memory runs out, and what `destino` throws.
void le_csv(std::string bruto, destino_da_leitura &destino, const decodificacao *lida_em = nullptr);

// An income cell's text as a number in `notacao`; in `motivo`, whatever the
// result, the reason to add to a refusal (" (deve ser ...)", a literal). The
// number is not checked to be positive here. Where the point is the decimal
// mark (ponto, texto_de_pasta), a text that reads as a thousands group as
// well (como_grupo_de_milhar, common/csv.h: "1.500") is no number, its
// reason milhar_ambiguo or milhar_ambiguo_na_pasta: no reading is guessed.
std::optional<double> renda_do_texto(std::string_view texto, notacao_da_renda notacao,
                                     std::string_view &motivo);

inline constexpr std::string_view milhar_ambiguo =
    " (ambígua: o ponto seguido de três algarismos pode separar milhares, e com \",\" ou "
    "tabulação e este cabeçalho o ponto é decimal; escreva os milhares sem ponto, como 1500, ou "
    "a fração com outro número de casas, como 1.5 ou 1.5000)";
inline constexpr std::string_view milhar_ambiguo_na_pasta =
    " (ambígua: numa célula de texto o ponto é decimal, mas seguido de três algarismos pode "
    "separar milhares; escreva os milhares sem ponto, como 1500, ou a fração com outro número "
    "de casas, como 1.5 ou 1.5000; ou faça da célula um número)";

// Whether a date cell reads as a date with a two-digit year (15/03/80, as a
// spreadsheet shows a date by default), which is refused with its own hint:
// no century is guessed. `dica_de_ano_curto` is that hint.
bool data_de_ano_curto(std::string_view texto);
inline constexpr std::string_view dica_de_ano_curto =
    " (o ano tem dois dígitos: use DD/MM/AAAA; na planilha, formate a coluna como texto "
    "antes de gravar, ou como data DD/MM/AAAA)";
