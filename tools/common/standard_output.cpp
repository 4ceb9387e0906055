#include "common/standard_output.h"

#include <cerrno>
#include <unistd.h>

bool escreve_saida(std::string_view texto) {
    while (!texto.empty()) {
        const ssize_t n = write(STDOUT_FILENO, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            // No errno is set: the one left is some earlier call's.
            errno = ENOSPC;
            return false;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool descarrega(saida_em_blocos &saida, bool tudo) {
    constexpr std::size_t bloco = std::size_t{64} * 1024;
    if (!saida.falhou && (tudo || saida.texto.size() >= bloco)) {
        if (!escreve_saida(saida.texto)) {
            saida.falhou = true;
            saida.erro = errno;
        }
        saida.texto.clear();
    }
    return !saida.falhou;
}
