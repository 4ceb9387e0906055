// programa_direto FILE: the load and save of the register FILE as a
// straightforward program would write it, for the comparison in
// bench/compara_direto.py: the whole file read at once, a `new` per record,
// std::stable_sort of the records by the name comparison (equal names keep
// file order, as the list has them), every image encoded into one buffer and
// written with one write, fsync, and a rename over FILE. No identity check,
// no lock, no early writeback, no directory sync. Writes the same bytes as
// cad_client's save.
#include "register/client_file.h"
#include "register/client_list.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void falha(const char *o_que) {
    std::perror(o_que);
    std::exit(1);
}

std::vector<unsigned char> le_tudo(const char *caminho) {
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        falha("open");
    }
    std::vector<unsigned char> dados(static_cast<std::size_t>(st.st_size));
    for (std::size_t feito = 0; feito < dados.size();) {
        const ssize_t n = read(fd, dados.data() + feito, dados.size() - feito);
        if (n <= 0) {
            falha("read");
        }
        feito += static_cast<std::size_t>(n);
    }
    close(fd);
    return dados;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: programa_direto ARQUIVO\n");
        return 2;
    }
    const std::vector<unsigned char> dados = le_tudo(argv[1]);
    std::vector<cli *> registros;
    for (std::size_t p = 0; p + tamanho_imagem <= dados.size(); p += tamanho_imagem) {
        cli *registro = new cli{};
        decodifica_imagem(dados.data() + p, *registro);
        registros.push_back(registro);
    }
    std::stable_sort(registros.begin(), registros.end(),
                     [](const cli *a, const cli *b) { return stricmp(a->nome, b->nome) < 0; });

    std::vector<unsigned char> saida(registros.size() * tamanho_imagem);
    for (std::size_t i = 0; i < registros.size(); ++i) {
        codifica_imagem(*registros[i], saida.data() + i * tamanho_imagem);
    }
    const std::string novo = std::string(argv[1]) + ".novo";
    const int fd = open(novo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        falha("open");
    }
    if (write(fd, saida.data(), saida.size()) != static_cast<ssize_t>(saida.size())) {
        falha("write");
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        falha("fsync");
    }
    if (rename(novo.c_str(), argv[1]) != 0) {
        falha("rename");
    }
    for (cli *registro : registros) {
        delete registro;
    }
    return 0;
}
