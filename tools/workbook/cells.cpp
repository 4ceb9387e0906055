#include "workbook/cells.h"

#include <algorithm>

namespace {

// The letters of a column ("D" for 3, "AA" for 26).
std::string letras_da_coluna(std::uint32_t coluna) {
    std::string letras;
    for (std::uint64_t n = std::uint64_t{coluna} + 1; n > 0; n = (n - 1) / 26)
        letras.insert(letras.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letras;
}

} // namespace

celula celula_na_coluna(const linha_de_celulas &linha, std::uint32_t coluna) {
    auto it = std::lower_bound(linha.celulas.begin(), linha.celulas.end(), coluna,
                               [](const celula &c, std::uint32_t col) { return c.coluna < col; });
    if (it != linha.celulas.end() && it->coluna == coluna)
        return *it;
    celula vazia;
    vazia.coluna = coluna;
    return vazia;
}

std::string nome_da_celula(std::string_view folha, std::uint32_t linha, std::uint32_t coluna) {
    bool simples = !folha.empty();
    for (char c : folha)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            simples = false;
    std::string nome;
    if (simples) {
        nome = folha;
    } else {
        nome = "'";
        for (char c : folha)
            nome += c == '\'' ? std::string("''") : std::string(1, c);
        nome += "'";
    }
    return nome + "!" + letras_da_coluna(coluna) + std::to_string(linha);
}
