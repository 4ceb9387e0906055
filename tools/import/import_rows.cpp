#include "import/import_rows.h"

#include "common/name_search.h"

#include <charconv>
#include <cmath>

int coluna_de(std::string_view nome) {
    texto_dobrado dobrado;
    dobra_texto(nome, dobrado);
    texto_dobrado conhecido;
    for (int c = 0; c < total_colunas; ++c) {
        for (const std::string_view n : {colunas[c].campo, colunas[c].titulo}) {
            dobra_texto(n, conhecido);
            if (conhecido.bytes == dobrado.bytes) {
                return c;
            }
        }
    }
    return -1;
}

std::optional<double> numero_da_celula(std::string_view texto) {
    double valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}

std::optional<std::int64_t> inteiro_da_celula(std::string_view texto, double maximo) {
    const auto valor = numero_da_celula(texto);
    if (!valor || *valor < 0 || *valor > maximo || std::floor(*valor) != *valor) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*valor);
}
