// The register as an Office Open XML workbook, for a spreadsheet program to
// open with no import dialog: one sheet "Clientes" with the --planilha
// header, written through libxlsxwriter in its constant-memory mode (each row
// goes to a scratch file as it is written, so memory stays small whatever
// the register's size).
//
// The library writes whatever it is given (a NaN as an invalid number, bytes
// that are not UTF-8 as they stand), so every cell is decided here:
//   - Código: a number.
//   - Nome, CPF: text cells, never formulas (`=1+1` and `007` stay as typed).
//     A CPF of exactly 11 digits is shown as 000.000.000-00, as --planilha
//     shows it; with `com_cpf_mascarado`, as ***.444.777-**.
//   - Renda: a number shown as #,##0.00 followed by whatever further
//     decimals it has (0,125 whole, not 0,13) when it is finite, greater than zero
//     and written out in full (fixed notation, its shortest form) it has at
//     most 15 significant digits, which a spreadsheet keeps exactly; any
//     other income is a text cell holding its shortest form (std::to_chars:
//     "nan", "-5", "1e+300", "0.30000000000000004").
//   - Data de nascimento: a date (dd/mm/yyyy) when the text is DD/MM/YYYY
//     with '/' separators, a valid date, from 01/03/1900 on (the 1900 date
//     system's serials are wrong before March 1900); otherwise a text cell
//     holding the text as stored.
//   - Base (hidden, right of the five, only with `cabecalho_base`): the
//     row's fields as exported, in common/export_base.h's cell. The
//     autofilter covers it, so a sort keeps each row with its base.
//   - Every text: a byte that starts no UTF-8 sequence, and the two code
//     points XML forbids (U+FFFE, U+FFFF: a reader refuses the whole file),
//     written as U+FFFD. Control characters the library escapes itself.
//
// The file: a new file of mode 0600 beside the target (the safe save of
// safe_rewrite.h), its name handed to the library, whose scratch files go to
// the same directory (unlinked as soon as they are made); then fsync, rename
// over the target and fsync of the directory. On any failure the new file is
// removed and the target is left as it was.
#pragma once

#ifdef CAD_CLIENT_COM_XLSX

#include "disk/safe_rewrite.h"
#include "register/client_file.h"
#include "register/client_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The rows of a sheet, less the header's.
inline constexpr std::size_t clientes_por_folha = 1048575;

struct opcoes_xlsx {
    bool com_cpf_mascarado = false;
    // The base column's header (common/export_base.h); empty: no base
    // column (a masked export, which cannot update, carries none).
    std::string cabecalho_base;
    std::size_t limite_de_clientes = clientes_por_folha; // lower only to test the refusal
};

// What the export wrote otherwise than as the register holds it, for the
// caller's warnings.
struct contagens {
    std::size_t clientes = 0;                   // rows written
    std::size_t rendas_em_texto = 0;            // incomes in a text cell
    std::size_t datas_em_texto = 0;             // dates of birth in a text cell
    std::size_t clientes_com_texto_trocado = 0; // with a byte that is not UTF-8 as U+FFFD
    std::size_t clientes_com_nao_caractere = 0; // with U+FFFE or U+FFFF as U+FFFD
};

enum class falha_xlsx {
    nenhuma,
    criacao,      // the new file could not be made (erro)
    e_o_cadastro, // the target is the register being read
    biblioteca,   // the library failed (erro_biblioteca; erro when it set one)
    limite,       // more clients than a sheet holds
    trocado,      // the new file's name no longer designates the file made
    gravacao,     // fsync, rename or the directory's fsync (erro)
};

struct resultado_xlsx {
    falha_xlsx falha = falha_xlsx::nenhuma;
    int erro = 0;            // errno of the failed step, 0 when none applies
    int erro_biblioteca = 0; // lxw_error of the failed call
    bool ok() const { return falha == falha_xlsx::nenhuma; }
};

// One export under way. Not copyable; destroyed unfinished, it abandons.
struct exportacao_xlsx {
    exportacao_xlsx() = default;
    exportacao_xlsx(const exportacao_xlsx &) = delete;
    exportacao_xlsx &operator=(const exportacao_xlsx &) = delete;
    ~exportacao_xlsx();

    substituicao arquivo;
    lxw_workbook *livro = nullptr;
    lxw_worksheet *folha = nullptr;
    lxw_format *negrito = nullptr;
    lxw_format *moeda = nullptr;
    lxw_format *data = nullptr;
    opcoes_xlsx opcoes;
    contagens avisos;
    std::string diretorio; // the target's, where the library's scratch files go
    std::string copia;     // a text as it goes into its cell
};

// Starts the export to `caminho` (links followed): removes the leftovers of
// an export to that name killed before its rename, creates the new file and
// the workbook with its header row. `cadastro` is what fstat saw of the
// register being read: a target that is that file is refused (e_o_cadastro).
// On failure nothing was created and the target is untouched.
resultado_xlsx abre_xlsx(exportacao_xlsx &x, const char *caminho, const struct stat &cadastro,
                         const opcoes_xlsx &opcoes = {});

// Writes one client's row, in the order of the calls. `limite` past
// `opcoes.limite_de_clientes` rows (nothing written); the caller abandons on
// any failure.
resultado_xlsx acrescenta_xlsx(exportacao_xlsx &x, const cli &registro,
                               const comprimentos_texto &comprimentos);

// Closes the workbook and puts it in the target's place. On a failure
// before the rename the new file is removed and the target untouched; a
// failed directory fsync (gravacao) comes after the rename, with the
// workbook already in place.
resultado_xlsx conclui_xlsx(exportacao_xlsx &x);

// Gives up: the workbook discarded unwritten, the new file removed.
void abandona_xlsx(exportacao_xlsx &x);

// What went wrong, in Portuguese, for a message after the target's name.
std::string motivo_xlsx(const resultado_xlsx &r);

#endif
