#include "register/report_line.h"

#include "base/numbers.h"
#include "base/utf8.h"

#include <charconv>
#include <cstring>

namespace {

// Copies a text field up to its terminator, never past its width, with
// what could drive a terminal escaped. A field with nothing to escape is
// copied whole, a fixed size the compiler writes in a few moves, and the
// line goes on after its text: the buffer has room for far more.
template <std::size_t largura> char *copia_campo(char *destino, const char (&campo)[largura]) {
    if (const std::size_t n = tamanho_sem_escapes(campo); n != sem_tamanho) {
        std::memcpy(destino, campo, largura);
        return destino + n;
    }
    return copia_visivel(destino, {campo, strnlen(campo, largura)});
}

// The longest line: a blank, the code ("-2147483648"), the three texts at
// their whole widths with every byte escaped, the income ("-1.79769e+308")
// and four separators. The income is written after the code, the name and
// the CPF at the latest, and may use tamanho_real bytes while formatting.
constexpr std::size_t antes_da_renda =
    1 + 11 + 2 + tamanho_visivel(sizeof cli::nome) + 2 + tamanho_visivel(sizeof cli::CPF) + 2;
static_assert(antes_da_renda + 13 + 2 + tamanho_visivel(sizeof cli::dn) <= tamanho_linha_relatorio);
static_assert(antes_da_renda + tamanho_real <= tamanho_linha_relatorio);

char *copia_separador(char *destino) {
    destino[0] = ',';
    destino[1] = ' ';
    return destino + 2;
}

} // namespace

std::size_t formata_linha_relatorio(const cli &registro, char *destino) {
    // Bounded as antes_da_renda says: the texts by their fields' widths,
    // the code by its 32 bits, and %g of any double by "-1.79769e+308".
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
