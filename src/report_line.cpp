#include "report_line.h"

#include "numbers.h"

#include <charconv>
#include <cstring>

namespace {

// Copies a text field up to its terminator, never past its width.
template <std::size_t largura> char *copia_campo(char *destino, const char (&campo)[largura]) {
    const std::size_t n = strnlen(campo, largura);
    std::memcpy(destino, campo, n);
    return destino + n;
}

char *copia_separador(char *destino) {
    destino[0] = ',';
    destino[1] = ' ';
    return destino + 2;
}

} // namespace

std::size_t formata_linha_relatorio(const cli &registro, char *destino) {
    // At most 1 + 11 + 2 + 30 + 2 + 15 + 2 + 13 + 2 + 11 = 89 bytes: the
    // texts are bounded by their fields' widths, the code by its 32 bits,
    // and %g of any double by "-1.79769e+308". The income, written at byte 63
    // at the latest, has the tamanho_real bytes it may use while formatting.
    char *p = destino;
    *p++ = ' ';
    p = std::to_chars(p, destino + tamanho_linha_relatorio, registro.codigo).ptr;
    p = copia_separador(p);
    p = copia_campo(p, registro.nome);
    p = copia_separador(p);
    p = copia_campo(p, registro.CPF);
    p = copia_separador(p);
    p = formata_real(p, registro.renda);
    p = copia_separador(p);
    p = copia_campo(p, registro.dn);
    return static_cast<std::size_t>(p - destino);
}
