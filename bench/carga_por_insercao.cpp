// carga_por_insercao FILE: loads FILE twice, one `insere_ordenado` per image
// and with `le_clientes`, checks that both give the same list and prints
//   registros <n> insercao_s <seconds> le_clientes_s <seconds>
// The scaling script runs it where the insertion loading ends in time.
#include "bench_support.h"
#include "register/client_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double segundos_desde(std::chrono::steady_clock::time_point inicio) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

bool mesmos_clientes(const cli *a, const cli *b) {
    for (; a != nullptr && b != nullptr; a = a->prox, b = b->prox) {
        if (a->codigo != b->codigo || std::strcmp(a->nome, b->nome) != 0 ||
            std::strcmp(a->CPF, b->CPF) != 0 || std::memcmp(&a->renda, &b->renda, 8) != 0 ||
            std::strcmp(a->dn, b->dn) != 0) {
            return false;
        }
    }
    return a == b;
}

std::size_t conta(const cli *ini) {
    std::size_t n = 0;
    for (; ini != nullptr; ini = ini->prox) {
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: carga_por_insercao ARQUIVO\n");
        return 2;
    }
    cli *por_insercao = nullptr;
    auto inicio = std::chrono::steady_clock::now();
    if (!bancada::carrega_por_insercao(argv[1], por_insercao)) {
        std::fprintf(stderr, "carga por insercao falhou\n");
        return 1;
    }
    const double insercao = segundos_desde(inicio);

    cli *rapida = nullptr;
    inicio = std::chrono::steady_clock::now();
    if (le_clientes(argv[1], rapida) != resultado_carga::carregado) {
        std::fprintf(stderr, "le_clientes falhou\n");
        return 1;
    }
    const double le = segundos_desde(inicio);

    const bool iguais = mesmos_clientes(por_insercao, rapida);
    std::printf("registros %zu insercao_s %.6f le_clientes_s %.6f\n", conta(rapida), insercao, le);
    desaloca_tudo(por_insercao);
    desaloca_tudo(rapida);
    if (!iguais) {
        std::fprintf(stderr, "as duas cargas deram listas diferentes\n");
        return 1;
    }
    return 0;
}
