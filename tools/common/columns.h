// The register's five columns, in the order every file of clients holds
// them: the CSV dialects' headers, the workbook's, the importer's columns and
// the checker's fields. A column is added or renamed here, once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum coluna { col_codigo, col_nome, col_cpf, col_renda, col_dn, total_colunas };

// What each column is called where.
struct nomes_da_coluna {
    std::string_view campo;   // the RFC 4180 header's name, and the importer's: "dn"
    std::string_view titulo;  // the --planilha and workbook header's: "Data de nascimento"
    std::string_view extenso; // in a sentence of a message: "data de nascimento"
};

inline constexpr nomes_da_coluna colunas[total_colunas] = {
    {"codigo", "Código", "código"},
    {"nome", "Nome", "nome"},
    {"CPF", "CPF", "CPF"},
    {"renda", "Renda", "renda"},
    {"dn", "Data de nascimento", "data de nascimento"},
};

// The names `nome` of every column joined by `separador`, held in a
// constant: a header line without its line end.
template <std::string_view nomes_da_coluna::*nome> constexpr std::size_t tamanho_do_cabecalho() {
    std::size_t tamanho = total_colunas - 1;
    for (const nomes_da_coluna &c : colunas) {
        tamanho += (c.*nome).size();
    }
    return tamanho;
}

template <std::string_view nomes_da_coluna::*nome, char separador>
constexpr std::array<char, tamanho_do_cabecalho<nome>()> junta_nomes() {
    std::array<char, tamanho_do_cabecalho<nome>()> texto{};
    std::size_t k = 0;
    for (std::size_t c = 0; c < total_colunas; ++c) {
        if (c > 0) {
            texto[k++] = separador;
        }
        for (const char letra : colunas[c].*nome) {
            texto[k++] = letra;
        }
    }
    return texto;
}
