#include "xlsx/xlsx_export.h"

#include "base/utf8.h"
#include "base/validation.h"
#include "common/csv.h"
#include "common/dates.h"
#include "common/export_base.h"
#include "common/tool_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

// Column widths, in the width of a digit, sized for the widest value each
// column can hold as written here, with a digit to spare for the cell's
// margins and for a font wider than the workbook's own (LibreOffice on a
// system without Calibri or a metric twin draws with a wider one):
//   - Código: -2147483648, eleven characters.
//   - Nome: 29 bytes of text of ordinary letters.
//   - CPF: 14 characters (000.000.000-00, or a damaged one as stored).
//   - Renda: 9.999.999.999.999,99, the widest whole-cent income of 15
//     significant digits (20 characters, five of them narrow marks); a wider
//     number is no income a register really holds, and shows as ###.
//   - Data de nascimento: its bold header with the filter button beside it
//     (about three digits wide), wider than any date.
constexpr double larguras[total_colunas] = {13, 34, 17, 22, 24};

// The income's format: two decimals always, and every further one the value
// has up to the fifteenth (a number cell holds at most 15 significant
// digits, so only an income below 0,000000000000001 loses any), so 1.500,50
// and 0,125 are both shown whole, and a CSV saved "as shown" holds the value
// itself.
constexpr const char *moeda = "#,##0.00#############";

// The sheet's column of one of the register's.
constexpr lxw_col_t na_folha(coluna c) {
    return static_cast<lxw_col_t>(c);
}

// The base column, right of the register's five.
constexpr lxw_col_t col_base = total_colunas;

// Hidden: its width only matters to an operator who shows it.
constexpr double largura_da_base = 40;

bool com_base(const exportacao_xlsx &x) {
    return !x.opcoes.cabecalho_base.empty();
}

resultado_xlsx falhou(falha_xlsx falha, int erro = 0, int erro_biblioteca = 0) {
    return {falha, erro, erro_biblioteca};
}

// A library failure, with the errno it left when the failure was a call's.
resultado_xlsx falha_da_biblioteca(lxw_error e, int erro) {
    return falhou(falha_xlsx::biblioteca, erro,
                  e == LXW_NO_ERROR ? LXW_ERROR_MEMORY_MALLOC_FAILED : e);
}

int digitos(const char *p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        v = 10 * v + (p[i] - '0');
    }
    return v;
}

// The date's serial in the 1900 date system (common/dates.h), or -1 when the
// text is no date to write as one. Serial 61 is 1900-03-01: the system counts
// a 29 February 1900 that never was, so the serials of earlier days mean
// other days.
double serial_da_data(std::string_view dn) {
    if (dn.size() != 10 || dn[2] != '/' || dn[5] != '/') {
        return -1;
    }
    char texto[11];
    dn.copy(texto, 10);
    texto[10] = '\0';
    if (!valida_data(texto)) {
        return -1;
    }
    const int dia = digitos(texto, 2);
    const int mes = digitos(texto + 3, 2);
    const int ano = digitos(texto + 6, 4);
    const std::int64_t serial = serial_do_dia({dia, mes, ano}, sistema_datas::d1900);
    if (serial < primeiro_serial_exato_1900) {
        return -1;
    }
    return static_cast<double>(serial);
}

// True when a spreadsheet holds the income exactly as a number: finite,
// greater than zero, and a shortest form of at most 15 significant digits
// (0.30000000000000004 has 17; 1e+300 has one; any whole-cent income below
// 10^13 has at most 15). A spreadsheet keeps 15 significant digits, and a
// decimal of at most 15 of them reads back to the same double.
bool renda_cabe_numa_celula(double renda) {
    if (!std::isfinite(renda) || !(renda > 0)) {
        return false;
    }
    char texto[32];
    const char *fim =
        std::to_chars(texto, texto + sizeof texto, renda, std::chars_format::scientific).ptr;
    const std::string_view s(texto, static_cast<std::size_t>(fim - texto));
    const std::size_t e = s.find('e');
    const std::size_t mantissa = e - (s.find('.') < e ? 1 : 0); // digits before the 'e'
    return mantissa <= 15;
}

// What of a client's texts was written as U+FFFD.
struct trocas {
    bool invalidos = false;      // bytes that are not UTF-8
    bool nao_caracteres = false; // U+FFFE, U+FFFF
};

// True when the text can go to the library as it stands: UTF-8 that XML
// allows.
bool texto_direto(std::string_view t) {
    return utf8_valido(t) && !tem_nao_caractere(t);
}

// The text as its cell holds it, in `copia`; in `t`, what became U+FFFD.
void prepara_texto(std::string_view campo, std::string &copia, trocas &t) {
    copia.clear();
    t.invalidos = acrescenta_utf8_valido(copia, campo) > 0 || t.invalidos;
    t.nao_caracteres = troca_nao_caracteres(copia) > 0 || t.nao_caracteres;
}

// True when `t` holds "_xHHHH_" at `i`: the form in which a cell's text
// carries a character XML cannot hold, which a reader decodes.
bool forma_de_escape(std::string_view t, std::size_t i) {
    if (i + 7 > t.size() || t[i] != '_' || t[i + 1] != 'x' || t[i + 6] != '_') {
        return false;
    }
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                       t.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The library escapes control characters as "_xHHHH_" but leaves a name
// that already holds such a form as it is, which a reader would then decode
// ("_x0041_" read back as "A"): the '_' opening each is written "_x005F_".
void protege_formas_de_escape(std::string &copia) {
    for (std::size_t i = copia.find("_x"); i != std::string::npos; i = copia.find("_x", i + 1)) {
        if (forma_de_escape(copia, i)) {
            copia.insert(i + 1, "x005F_");
            i += 6;
        }
    }
}

// Writes a text cell; in `trocou`, what of it became U+FFFD. The library
// takes a C string: a field is one up to its first NUL.
lxw_error escreve_texto(exportacao_xlsx &x, lxw_row_t linha, lxw_col_t coluna,
                        std::string_view campo, trocas &trocou) {
    if (texto_direto(campo)) {
        x.copia.assign(campo);
    } else {
        prepara_texto(campo, x.copia, trocou);
    }
    protege_formas_de_escape(x.copia);
    return worksheet_write_string(x.folha, linha, coluna, x.copia.c_str(), nullptr);
}

std::string_view cpf_da_celula(const cli &registro, std::size_t comprimento, bool mascara,
                               char (&com_pontos)[tamanho_cpf_pontuado], std::string &mascarado) {
    const std::string_view cpf(registro.CPF, comprimento);
    if (mascara) {
        mascarado = mascara_cpf(cpf);
        return mascarado;
    }
    return pontua_cpf(cpf, com_pontos) ? std::string_view(com_pontos, sizeof com_pontos) : cpf;
}

// The header is --planilha's, a name to a cell.
lxw_error escreve_cabecalho(exportacao_xlsx &x) {
    for (int k = 0; k < total_colunas; ++k) {
        const auto c = static_cast<coluna>(k);
        const std::string nome(colunas[c].titulo);
        // A column's format also serves the cells a user adds to it.
        lxw_format *formato = c == col_renda ? x.moeda : c == col_dn ? x.data : nullptr;
        lxw_error e = worksheet_set_column(x.folha, na_folha(c), na_folha(c), larguras[c], formato);
        if (e == LXW_NO_ERROR) {
            e = worksheet_write_string(x.folha, 0, na_folha(c), nome.c_str(), x.negrito);
        }
        if (e != LXW_NO_ERROR) {
            return e;
        }
    }
    if (com_base(x)) {
        lxw_row_col_options escondida{};
        escondida.hidden = LXW_TRUE;
        lxw_error e = worksheet_set_column_opt(x.folha, col_base, col_base, largura_da_base,
                                               nullptr, &escondida);
        if (e == LXW_NO_ERROR) {
            x.copia = x.opcoes.cabecalho_base;
            protege_formas_de_escape(x.copia);
            e = worksheet_write_string(x.folha, 0, col_base, x.copia.c_str(), x.negrito);
        }
        if (e != LXW_NO_ERROR) {
            return e;
        }
    }
    worksheet_freeze_panes(x.folha, 1, 0);
    return LXW_NO_ERROR;
}

// The row's base cell: every byte already one a sheet holds, and no
// "_xHHHH_" form in it.
lxw_error escreve_base(exportacao_xlsx &x, lxw_row_t linha, const cli &registro,
                       const comprimentos_texto &comprimentos) {
    x.copia = celula_da_base(registro, comprimentos);
    return worksheet_write_string(x.folha, linha, col_base, x.copia.c_str(), nullptr);
}

lxw_format *formato_numerico(lxw_workbook *livro, const char *numero, bool negrito) {
    lxw_format *f = workbook_add_format(livro);
    if (f != nullptr && numero != nullptr) {
        format_set_num_format(f, numero);
    }
    if (f != nullptr && negrito) {
        format_set_bold(f);
    }
    return f;
}

resultado_xlsx cria_livro(exportacao_xlsx &x) {
    x.diretorio = diretorio_de(x.arquivo.alvo);
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    opcoes.tmpdir = x.diretorio.data();
    errno = 0;
    x.livro = workbook_new_opt(x.arquivo.temporario.c_str(), &opcoes);
    if (x.livro == nullptr) {
        return falha_da_biblioteca(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    }
    x.folha = workbook_add_worksheet(x.livro, "Clientes");
    x.negrito = formato_numerico(x.livro, nullptr, true);
    x.moeda = formato_numerico(x.livro, moeda, false);
    x.data = formato_numerico(x.livro, "dd/mm/yyyy", false);
    if (x.folha == nullptr || x.negrito == nullptr || x.moeda == nullptr || x.data == nullptr) {
        // The sheet's scratch file is made here.
        return falha_da_biblioteca(LXW_ERROR_CREATING_TMPFILE, errno);
    }
    const lxw_error e = escreve_cabecalho(x);
    return e == LXW_NO_ERROR ? resultado_xlsx{} : falha_da_biblioteca(e, errno);
}

bool mesmo_arquivo(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

exportacao_xlsx::~exportacao_xlsx() {
    abandona_xlsx(*this);
}

resultado_xlsx abre_xlsx(exportacao_xlsx &x, const char *caminho, const struct stat &cadastro,
                         const opcoes_xlsx &opcoes) {
    abandona_xlsx(x);
    x.opcoes = opcoes;
    x.avisos = {};
    // An export to this name killed before its rename left its new file;
    // none can be in use but by another export racing this one.
    if (std::string alvo; resolve_ligacoes(caminho, alvo)) {
        remove_sobras(diretorio_de(alvo), nome_de(alvo));
    }
    const opcoes_substituicao como{.mantem_dono_e_modo = false, .permite_no_lugar = false};
    if (abre_substituicao(caminho, x.arquivo, como) != resultado_abertura::aberta) {
        const int erro = x.arquivo.erro;
        abandona_substituicao(x.arquivo);
        return falhou(falha_xlsx::criacao, erro);
    }
    if (x.arquivo.existia && mesmo_arquivo(x.arquivo.original, cadastro)) {
        abandona_substituicao(x.arquivo);
        return falhou(falha_xlsx::e_o_cadastro);
    }
    const resultado_xlsx r = cria_livro(x);
    if (!r.ok()) {
        abandona_xlsx(x);
    }
    return r;
}

resultado_xlsx acrescenta_xlsx(exportacao_xlsx &x, const cli &registro,
                               const comprimentos_texto &comprimentos) {
    if (x.avisos.clientes >= x.opcoes.limite_de_clientes) {
        return falhou(falha_xlsx::limite);
    }
    const auto linha = static_cast<lxw_row_t>(x.avisos.clientes + 1);
    trocas trocou;
    lxw_error e =
        worksheet_write_number(x.folha, linha, na_folha(col_codigo), registro.codigo, nullptr);
    if (e == LXW_NO_ERROR) {
        e = escreve_texto(x, linha, na_folha(col_nome), {registro.nome, comprimentos.nome}, trocou);
    }
    if (e == LXW_NO_ERROR) {
        char com_pontos[tamanho_cpf_pontuado];
        std::string mascarado;
        e = escreve_texto(x, linha, na_folha(col_cpf),
                          cpf_da_celula(registro, comprimentos.CPF, x.opcoes.com_cpf_mascarado,
                                        com_pontos, mascarado),
                          trocou);
    }
    if (e == LXW_NO_ERROR) {
        if (renda_cabe_numa_celula(registro.renda)) {
            e = worksheet_write_number(x.folha, linha, na_folha(col_renda), registro.renda,
                                       x.moeda);
        } else {
            char texto[espaco_da_renda];
            *std::to_chars(texto, texto + sizeof texto - 1, registro.renda).ptr = '\0';
            e = worksheet_write_string(x.folha, linha, na_folha(col_renda), texto, nullptr);
            ++x.avisos.rendas_em_texto;
        }
    }
    if (e == LXW_NO_ERROR) {
        const std::string_view dn(registro.dn, comprimentos.dn);
        if (const double serial = serial_da_data(dn); serial > 0) {
            e = worksheet_write_number(x.folha, linha, na_folha(col_dn), serial, x.data);
        } else {
            e = escreve_texto(x, linha, na_folha(col_dn), dn, trocou);
            ++x.avisos.datas_em_texto;
        }
    }
    if (e == LXW_NO_ERROR && com_base(x)) {
        e = escreve_base(x, linha, registro, comprimentos);
    }
    if (e != LXW_NO_ERROR) {
        return falha_da_biblioteca(e, 0);
    }
    ++x.avisos.clientes;
    x.avisos.clientes_com_texto_trocado += trocou.invalidos ? 1 : 0;
    x.avisos.clientes_com_nao_caractere += trocou.nao_caracteres ? 1 : 0;
    return {};
}

resultado_xlsx conclui_xlsx(exportacao_xlsx &x) {
    if (x.livro == nullptr) {
        return falhou(falha_xlsx::biblioteca, EBADF, LXW_ERROR_NULL_PARAMETER_IGNORED);
    }
    // Over the base column too: a sort then moves each row with its base.
    lxw_error e = worksheet_autofilter(x.folha, 0, na_folha(col_codigo),
                                       static_cast<lxw_row_t>(x.avisos.clientes),
                                       com_base(x) ? col_base : na_folha(col_dn));
    // The library writes the rows to its scratch file without looking at
    // the result: a full disk or a file size limit there would otherwise
    // give a workbook short of rows, reported as written. The last row,
    // still held, goes out first (the close then finds nothing held).
    errno = 0;
    std::FILE *rascunho = x.folha->optimize_tmpfile;
    if (e == LXW_NO_ERROR && rascunho != nullptr) {
        lxw_worksheet_write_single_row(x.folha);
    }
    if (e == LXW_NO_ERROR && rascunho != nullptr &&
        (std::fflush(rascunho) != 0 || std::ferror(rascunho) != 0)) {
        const int erro = errno != 0 ? errno : EIO;
        abandona_xlsx(x);
        return falha_da_biblioteca(LXW_ERROR_CREATING_TMPFILE, erro);
    }
    if (e != LXW_NO_ERROR) {
        const int erro = errno;
        abandona_xlsx(x);
        return falha_da_biblioteca(e, erro);
    }
    errno = 0;
    e = workbook_close(x.livro);
    const int erro = errno;
    x.livro = nullptr;
    x.folha = nullptr;
    if (e != LXW_NO_ERROR) {
        abandona_xlsx(x);
        return falha_da_biblioteca(e, erro);
    }
    // The library wrote by name: the name must still be the file made.
    struct stat feito {
    }, nomeado{};
    if (fstat(x.arquivo.fd, &feito) != 0 || lstat(x.arquivo.temporario.c_str(), &nomeado) != 0 ||
        !mesmo_arquivo(feito, nomeado)) {
        abandona_xlsx(x);
        return falhou(falha_xlsx::trocado);
    }
    if (!conclui_substituicao(x.arquivo)) {
        const int erro_gravacao = x.arquivo.erro;
        abandona_substituicao(x.arquivo);
        return falhou(falha_xlsx::gravacao, erro_gravacao);
    }
    return {};
}

void abandona_xlsx(exportacao_xlsx &x) {
    if (x.livro != nullptr) {
        lxw_workbook_free(x.livro);
        x.livro = nullptr;
        x.folha = nullptr;
    }
    x.negrito = x.moeda = x.data = nullptr;
    abandona_substituicao(x.arquivo);
}

namespace {

// What the library's error means, in Portuguese: those its writing of a
// workbook can meet; any other by its number.
std::string motivo_da_biblioteca(int erro) {
    switch (static_cast<lxw_error>(erro)) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "memória insuficiente na biblioteca de planilhas";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "a biblioteca de planilhas não criou o arquivo";
    case LXW_ERROR_CREATING_TMPFILE:
        return "a biblioteca de planilhas não criou seu arquivo temporário";
    case LXW_ERROR_READING_TMPFILE:
        return "a biblioteca de planilhas não leu seu arquivo temporário";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "a biblioteca de planilhas falhou ao compactar o arquivo";
    default:
        return "erro " + std::to_string(erro) + " da biblioteca de planilhas";
    }
}

} // namespace

std::string motivo_xlsx(const resultado_xlsx &r) {
    switch (r.falha) {
    case falha_xlsx::nenhuma:
        return "sem erro";
    case falha_xlsx::criacao:
        return "não foi possível criar: " + motivo_do_erro(r.erro);
    case falha_xlsx::e_o_cadastro:
        return "é o próprio cadastro";
    case falha_xlsx::limite:
        return "uma planilha comporta no máximo " + std::to_string(clientes_por_folha) +
               " clientes (uma linha cada, mais o cabeçalho); exporte em CSV, sem --xlsx";
    case falha_xlsx::trocado:
        return "o arquivo novo foi trocado por outro durante a gravação";
    case falha_xlsx::gravacao:
        return "erro de gravação: " + motivo_do_erro(r.erro);
    case falha_xlsx::biblioteca:
        break;
    }
    // The reason of the failed call leads when there is one; the library's
    // own words are English, so its error is told here.
    std::string motivo = "erro ao gravar a planilha";
    if (r.erro != 0) {
        motivo += ": " + motivo_do_erro(r.erro);
    }
    return motivo + " (" + motivo_da_biblioteca(r.erro_biblioteca) + ")";
}
