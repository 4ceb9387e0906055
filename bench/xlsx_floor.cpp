// xlsx_floor CADASTRO SAIDA.xlsx: the floor of the workbook export. The same
// cells, formats, widths, header, frozen row and filter as
// tools/xlsx/xlsx_export.cpp writes for a register whose fields all fit
// their cells (a realistic one), through libxlsxwriter in constant-memory
// mode with its scratch files beside the output, then an fsync of the output;
// nothing checked or decided: every text as stored, every income a number,
// every date a serial from its digits; the hidden base column as the
// export writes it (common/export_base.h), after the same read of the whole
// register for its hash. The benchmark compares the two workbooks' sheets
// byte for byte, but for the time of the export in the base's header,
// before it times them.
#include "base/content_hash.h"
#include "common/export_base.h"
#include "register/client_file.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

// Days from 1970-01-01 (the proleptic Gregorian calendar).
std::int64_t dias(std::int64_t a, unsigned m, unsigned d) {
    a -= m <= 2 ? 1 : 0;
    const std::int64_t era = (a >= 0 ? a : a - 399) / 400;
    const auto ae = static_cast<unsigned>(a - era * 400);
    const unsigned dda = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return era * 146097 + static_cast<std::int64_t>(ae * 365 + ae / 4 - ae / 100 + dda) - 719468;
}

unsigned dois(const char *p) {
    return static_cast<unsigned>(10 * (p[0] - '0') + (p[1] - '0'));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("uso: xlsx_floor CADASTRO SAIDA.xlsx\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::string diretorio = argv[2];
    const auto barra = diretorio.rfind('/');
    diretorio = barra == std::string::npos ? "." : diretorio.substr(0, barra);
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    opcoes.tmpdir = diretorio.data();
    lxw_workbook *livro = workbook_new_opt(argv[2], &opcoes);
    lxw_worksheet *folha = workbook_add_worksheet(livro, "Clientes");
    lxw_format *negrito = workbook_add_format(livro);
    format_set_bold(negrito);
    lxw_format *moeda = workbook_add_format(livro);
    format_set_num_format(moeda, "#,##0.00");
    lxw_format *data = workbook_add_format(livro);
    format_set_num_format(data, "dd/mm/yyyy");
    const char *nomes[] = {"C\xC3\xB3"
                           "digo",
                           "Nome", "CPF", "Renda", "Data de nascimento"};
    const double larguras[] = {13, 34, 17, 22, 24};
    lxw_format *formatos[] = {nullptr, nullptr, nullptr, moeda, data};
    for (lxw_col_t c = 0; c < 5; ++c) {
        worksheet_set_column(folha, c, c, larguras[c], formatos[c]);
        worksheet_write_string(folha, 0, c, nomes[c], negrito);
    }
    lxw_row_col_options escondida{};
    escondida.hidden = LXW_TRUE;
    worksheet_set_column_opt(folha, 5, 5, 40, nullptr, &escondida);
    resumo_conteudo resumo;
    {
        leitor_de_imagens todo(fd, &resumo);
        while (todo.proxima() != nullptr) {
        }
        lseek(fd, 0, SEEK_SET);
    }
    worksheet_write_string(
        folha, 0, 5, cabecalho_da_base(valor_resumo(resumo), std::time(nullptr), true).c_str(),
        negrito);
    worksheet_freeze_panes(folha, 1, 0);
    const std::int64_t dia_zero = dias(1899, 12, 30);
    const auto leitor = std::make_unique<leitor_de_imagens>(fd);
    lxw_row_t linha = 0;
    while (const unsigned char *imagem = leitor->proxima()) {
        cli r;
        comprimentos_texto comprimentos;
        decodifica_imagem(imagem, r, comprimentos);
        ++linha;
        worksheet_write_number(folha, linha, 0, r.codigo, nullptr);
        worksheet_write_string(folha, linha, 1, r.nome, nullptr);
        worksheet_write_string(folha, linha, 2, r.CPF, nullptr);
        worksheet_write_number(folha, linha, 3, r.renda, moeda);
        const auto serial = dias(1000 * (r.dn[6] - '0') + 100 * (r.dn[7] - '0') + dois(r.dn + 8),
                                 dois(r.dn + 3), dois(r.dn)) -
                            dia_zero;
        worksheet_write_number(folha, linha, 4, static_cast<double>(serial), data);
        worksheet_write_string(folha, linha, 5, celula_da_base(r, comprimentos).c_str(), nullptr);
    }
    close(fd);
    worksheet_autofilter(folha, 0, 0, linha, 5);
    if (workbook_close(livro) != LXW_NO_ERROR) {
        return 1;
    }
    const int saida = open(argv[2], O_RDONLY | O_CLOEXEC);
    return saida >= 0 && fsync(saida) == 0 && close(saida) == 0 ? 0 : 1;
}
