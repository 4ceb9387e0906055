// xlsx_export_driver [--limite N] [--mascara-cpf] CADASTRO SAIDA.xlsx: the
// workbook export of tools/support/xlsx_export.h on its own, for its tests
// and its benchmark, as the exporter runs it: the register read image by
// image in file order, every client a row. Prints what the export counted
// ("clientes N rendas_em_texto N datas_em_texto N trocados N"); exit 0 on
// success, 1 with the reason on stderr, 2 for a misuse.
#include "client_file.h"
#include "exit_status.h"
#include "tool_support.h"
#include "xlsx_export.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

int uso() {
    std::fputs("uso: xlsx_export_driver [--limite N] [--mascara-cpf] CADASTRO SAIDA.xlsx\n",
               stderr);
    return status_uso;
}

int falha(const char *caminho, const std::string &motivo) {
    std::fprintf(stderr, "xlsx_export_driver: %s: %s\n", caminho, motivo.c_str());
    return status_falha;
}

} // namespace

int main(int argc, char **argv) {
    opcoes_xlsx opcoes;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--mascara-cpf") == 0) {
            opcoes.mascara_cpf = true;
        } else if (std::strcmp(argv[i], "--limite") == 0 && i + 1 < argc) {
            opcoes.limite_de_clientes = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return uso();
        }
    }
    if (argc - i != 2) {
        return uso();
    }
    const char *cadastro = argv[i];
    const char *saida = argv[i + 1];
    // A file size limit fails the write, which is reported, instead of
    // killing the export half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string motivo;
    struct stat st {};
    const int fd = abre_cadastro_leitura(cadastro, motivo, &st);
    if (fd < 0) {
        return falha(cadastro, motivo);
    }
    exportacao_xlsx x;
    resultado_xlsx r = abre_xlsx(x, saida, st, opcoes);
    const auto leitor = std::make_unique<leitor_de_imagens>(fd);
    while (r.ok()) {
        const unsigned char *imagem = leitor->proxima();
        if (imagem == nullptr) {
            break;
        }
        cli registro;
        comprimentos_texto comprimentos;
        decodifica_imagem(imagem, registro, comprimentos);
        r = acrescenta_xlsx(x, registro, comprimentos);
    }
    if (r.ok() && leitor->erro() != 0) {
        close(fd);
        return falha(cadastro, "erro de leitura: " + motivo_do_erro(leitor->erro()));
    }
    close(fd);
    if (r.ok()) {
        r = conclui_xlsx(x);
    }
    if (!r.ok()) {
        abandona_xlsx(x);
        return falha(saida, motivo_xlsx(r));
    }
    const contagens &c = x.avisos;
    std::printf("clientes %zu rendas_em_texto %zu datas_em_texto %zu trocados %zu\n", c.clientes,
                c.rendas_em_texto, c.datas_em_texto, c.clientes_com_texto_trocado);
    return status_ok;
}
