#include "output.h"

#include "terminal.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace console {

namespace {

constexpr std::size_t capacidade = 1 << 16;
char buffer[capacidade];
std::size_t ocupado = 0;
bool perdida = false;

bool escreve_tudo(const char *dados, std::size_t tamanho) {
    while (tamanho > 0) {
        const ssize_t n = write(STDOUT_FILENO, dados, tamanho);
        if (n > 0) {
            dados += n;
            tamanho -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd espera{STDOUT_FILENO, POLLOUT, 0};
            poll(&espera, 1, -1);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void descarrega() {
    if (ocupado > 0 && !perdida && !escreve_tudo(buffer, ocupado)) {
        perdida = true;
    }
    ocupado = 0;
}

void escreve(std::string_view texto) {
    if (perdida) {
        return;
    }
    if (texto.size() > capacidade - ocupado) {
        descarrega();
        if (texto.size() > capacidade) {
            perdida = perdida || !escreve_tudo(texto.data(), texto.size());
            return;
        }
    }
    std::memcpy(buffer + ocupado, texto.data(), texto.size());
    ocupado += texto.size();
}

char *reserva(std::size_t maximo) {
    if (maximo > capacidade - ocupado) {
        descarrega();
    }
    return perdida || maximo > capacidade ? nullptr : buffer + ocupado;
}

void avanca(std::size_t n) {
    ocupado += n;
}

void escreve_inteiro(std::int32_t valor) {
    char texto[16];
    const auto fim = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    escreve({texto, static_cast<std::size_t>(fim - texto)});
}

void escreve_real(double valor) {
    char texto[32];
    const auto fim =
        std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::general, 6).ptr;
    escreve({texto, static_cast<std::size_t>(fim - texto)});
}

void clrscr() {
    descarrega();
    if (terminal::saida_eh_terminal()) {
        escreve("\x1b[H\x1b[2J");
    }
}

bool console_perdida() {
    return perdida;
}

} // namespace console
