#include "output.h"

#include "terminal.h"

#include <algorithm>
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

int digitos_significativos(std::uint64_t centavos) {
    while (centavos % 10 == 0) {
        centavos /= 10;
    }
    int n = 0;
    for (; centavos > 0; centavos /= 10) {
        ++n;
    }
    return n;
}

bool em_centavos(double renda, std::uint64_t &centavos) {
    if (!(renda >= 0.01 && renda < 1e13)) {
        return false;
    }
    // Any integer next to renda * 100 will do (no libm call for rounding):
    // the division is correctly rounded, so the test below holds only when
    // `renda` is the double nearest to centavos / 100.
    centavos =
        static_cast<std::uint64_t>(renda * 100 + 0.5); // NOLINT(bugprone-incorrect-roundings)
    return static_cast<double>(centavos) / 100 == renda;
}

// In fixed notation, without the zeros that end the cents: the digits of
// the cents, the point moved in before the last two.
char *escreve_centavos(char *p, std::uint64_t centavos, char ponto) {
    if (centavos < 100) {
        *p++ = '0';
        *p++ = ponto;
        *p++ = static_cast<char>('0' + centavos / 10);
        *p = static_cast<char>('0' + centavos % 10);
        return centavos % 10 != 0 ? p + 1 : p;
    }
    char *fim = std::to_chars(p, p + 20, centavos).ptr;
    const char dezena = fim[-2];
    const char unidade = fim[-1];
    if (dezena == '0' && unidade == '0') {
        return fim - 2;
    }
    fim[-2] = ponto;
    fim[-1] = dezena;
    if (unidade == '0') {
        return fim;
    }
    *fim = unidade;
    return fim + 1;
}

char *formata_real(char *destino, double valor) {
    // Incomes are mostly amounts in cents. When `valor` is the double nearest
    // to a positive amount of at most six significant digits below 1e6, %g
    // writes that amount in fixed notation without trailing zeros (rounding
    // to six digits lands on it, as it lies within half a unit of the last
    // place of it), which integer arithmetic writes far quicker than a
    // general rounding of the binary value.
    std::uint64_t centavos = 0;
    if (valor < 1e6 && em_centavos(valor, centavos) && digitos_significativos(centavos) <= 6) {
        return escreve_centavos(destino, centavos, '.');
    }
    return std::to_chars(destino, destino + tamanho_real, valor, std::chars_format::general, 6).ptr;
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
