// gera_cadastro aleatorio|realista N FILE: writes the benchmarks' register of
// N clients of that kind to FILE, the same bytes on every run. The scaling
// script measures the program on these files.
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char **argv) {
    if (argc != 4 ||
        (std::strcmp(argv[1], "aleatorio") != 0 && std::strcmp(argv[1], "realista") != 0)) {
        std::fprintf(stderr, "uso: gera_cadastro aleatorio|realista N ARQUIVO\n");
        return 2;
    }
    const auto tipo = std::strcmp(argv[1], "realista") == 0 ? bancada::cadastro::realista
                                                            : bancada::cadastro::aleatorio;
    char *fim = nullptr;
    const unsigned long long n = std::strtoull(argv[2], &fim, 10);
    if (*argv[2] == '\0' || *fim != '\0' || n > 100000000ULL) {
        std::fprintf(stderr, "gera_cadastro: numero de clientes invalido: %s\n", argv[2]);
        return 2;
    }
    try {
        bancada::escreve_cadastro(argv[3], tipo, n, bancada::semente_de(n));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gera_cadastro: %s\n", e.what());
        return 1;
    }
    return 0;
}
