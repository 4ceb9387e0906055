#include "console/output.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "console/terminal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace console {

namespace {

constexpr std::size_t capacidade = 1 << 16;
char buffer[capacidade];
std::size_t ocupado = 0;
bool perdida = false;

// The text written since the last "\n": the prompt a pending read belongs
// to, kept so that it can be shown again after the terminal was taken away.
constexpr std::size_t linha_max = 256;
char ultima_linha[linha_max];
std::size_t tamanho_linha = 0;

void lembra_linha(std::string_view texto) {
    // memrchr, not a byte loop: every line of the general report passes here.
    if (const void *quebra = memrchr(texto.data(), '\n', texto.size()); quebra != nullptr) {
        tamanho_linha = 0;
        texto.remove_prefix(
            static_cast<std::size_t>(static_cast<const char *>(quebra) - texto.data()) + 1);
    }
    // A line longer than any prompt is kept as it began.
    const std::size_t cabe = std::min(texto.size(), linha_max - tamanho_linha);
    std::memcpy(ultima_linha + tamanho_linha, texto.data(), cabe);
    tamanho_linha += cabe;
}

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

namespace {

// Adds to the buffer, writing it out first when full.
void acumula(std::string_view texto) {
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

} // namespace

void escreve(std::string_view texto) {
    if (perdida) {
        return;
    }
    lembra_linha(texto);
    acumula(texto);
}

void escreve_campo(std::string_view campo) {
    if (char *destino = reserva(tamanho_visivel(campo.size())); destino != nullptr) {
        avanca(static_cast<std::size_t>(copia_visivel(destino, campo) - destino));
    } else if (!perdida) { // longer than the whole buffer: no field is
        escreve(texto_visivel(campo));
    }
}

char *reserva(std::size_t maximo) {
    if (maximo > capacidade - ocupado) {
        descarrega();
    }
    return perdida || maximo > capacidade ? nullptr : buffer + ocupado;
}

void avanca(std::size_t n) {
    lembra_linha({buffer + ocupado, n});
    ocupado += n;
}

void escreve_inteiro(std::int32_t valor) {
    char texto[16];
    const auto fim = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    escreve({texto, static_cast<std::size_t>(fim - texto)});
}

void escreve_real(double valor) {
    char texto[tamanho_real];
    const char *fim = formata_real(texto, valor);
    escreve({texto, static_cast<std::size_t>(fim - texto)});
}

void clrscr() {
    descarrega();
    if (terminal::saida_eh_terminal()) {
        escreve("\x1b[H\x1b[2J");
    }
    tamanho_linha = 0;
}

void reescreve_ultima_linha() {
    if (tamanho_linha > 0 && !perdida) {
        const std::string_view linha(ultima_linha, tamanho_linha);
        acumula(linha);
        descarrega();
    }
}

bool console_perdida() {
    return perdida;
}

} // namespace console
