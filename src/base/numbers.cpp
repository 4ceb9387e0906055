#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

std::size_t conta_digitos(std::string_view texto, std::size_t desde) {
    std::size_t i = desde;
    while (i < texto.size() && digito(texto[i])) {
        ++i;
    }
    return i - desde;
}

std::string_view sem_brancos(std::string_view texto) {
    while (!texto.empty() && branco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && branco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

std::optional<std::int32_t> converte_inteiro(std::string_view linha) {
    const std::string_view texto = sem_brancos(linha);
    std::size_t inicio = 0;
    if (!texto.empty() && (texto[0] == '+' || texto[0] == '-')) {
        inicio = 1;
    }
    if (texto.size() == inicio || conta_digitos(texto, inicio) != texto.size() - inicio) {
        return std::nullopt;
    }
    std::int32_t valor = 0;
    // from_chars takes '-' but not '+'.
    const char *primeiro = texto.data() + (texto[0] == '+' ? 1 : 0);
    const auto [fim, erro] = std::from_chars(primeiro, texto.data() + texto.size(), valor);
    if (erro != std::errc{} || fim != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

std::optional<double> converte_real(std::string_view linha) {
    const std::string_view texto = sem_brancos(linha);
    std::size_t i = 0;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        ++i;
    }
    const std::size_t inteiros = conta_digitos(texto, i);
    i += inteiros;
    std::size_t fracao = 0;
    if (i < texto.size() && texto[i] == '.') {
        fracao = conta_digitos(texto, i + 1);
        i += 1 + fracao;
    }
    if (inteiros + fracao == 0) {
        return std::nullopt;
    }
    if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < texto.size() && (texto[j] == '+' || texto[j] == '-')) {
            ++j;
        }
        const std::size_t expoente = conta_digitos(texto, j);
        if (expoente == 0) {
            return std::nullopt;
        }
        i = j + expoente;
    }
    if (i != texto.size()) {
        return std::nullopt;
    }
    // strtod in the C locale, which this program never changes.
    const std::string numero(texto);
    const double valor = std::strtod(numero.c_str(), nullptr);
    if (!std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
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
