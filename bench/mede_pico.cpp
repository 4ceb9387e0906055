// mede_pico OUT PROGRAM [ARG...]: runs PROGRAM with this process's standard
// streams, waits for it and writes "<exit status> <peak RSS in KiB>" to OUT.
//
// The peak a process reports covers what it held before its exec, so a child
// forked straight from a large process (the scaling script's interpreter)
// would show that process's size. Forked from this small program, it shows
// its own.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: mede_pico SAIDA PROGRAMA [ARG...]\n");
        return 2;
    }
    const pid_t filho = fork();
    if (filho < 0) {
        return 2;
    }
    if (filho == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    if (wait4(filho, &estado, 0, &uso) != filho) {
        return 2;
    }
    std::FILE *saida = std::fopen(argv[1], "w");
    if (saida == nullptr) {
        return 2;
    }
    const int status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    std::fprintf(saida, "%d %ld\n", status, uso.ru_maxrss);
    return std::fclose(saida) == 0 ? 0 : 2;
}
