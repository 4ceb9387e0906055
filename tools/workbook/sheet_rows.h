// What the two sheet readers (xlsx_sheets.h, ods_sheets.h) share: the
// limits of a sheet, the row being gathered and its handing over to the
// caller of le_pasta_de_trabalho (workbook.h).
#pragma once

#include "workbook/cells.h"
#include "workbook/xml_parser.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace pasta_de_trabalho {

// A sheet holds at most this many rows and columns, a cell this much text
// (what spreadsheet programs allow, and a bound on a hostile file's cost).
inline constexpr std::uint32_t max_linhas = 1048576;
inline constexpr std::uint32_t max_colunas = 16384;
inline constexpr std::size_t max_texto_celula = std::size_t{1} << 20;
// A row holds at most this much text of its own (shared strings are held
// apart): a row of thousands of cells of nearly 1 MiB each stops here.
inline constexpr std::size_t max_texto_linha = std::size_t{16} << 20;

// A whole decimal text as an unsigned number: false on anything else,
// including an empty text and a number past the type.
inline bool le_inteiro_sem_sinal(std::string_view texto, std::uint64_t &valor) {
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc{} && fim == texto.data() + texto.size() && !texto.empty();
}

// What the rows are gathered in: the cells of the current row, their texts
// in one buffer reused from row to row, so a cell costs no allocation.
struct celula_em_curso {
    std::uint32_t coluna;
    tipo_celula tipo;
    bool formula;
    bool formato_data;
    bool externo;       // `valor_externo` points outside the buffer (a shared string)
    std::size_t inicio; // in the buffer, or the shared string's start
    std::size_t tamanho;
    const char *valor_externo;
};

struct linha_em_curso {
    std::vector<celula_em_curso> celulas;
    std::vector<celula> publicas;
    std::string texto;

    void limpa() {
        celulas.clear();
        texto.clear();
    }

    const linha_de_celulas &monta(linha_de_celulas &linha) {
        publicas.clear();
        for (const auto &c : celulas) {
            std::string_view valor = c.externo
                                         ? std::string_view(c.valor_externo, c.tamanho)
                                         : std::string_view(texto).substr(c.inicio, c.tamanho);
            publicas.push_back(celula{c.coluna, c.tipo, c.formula, c.formato_data, valor});
        }
        linha.celulas = publicas;
        return linha;
    }
};

// What the two sheet readers share: the row gathered so far and its handing
// over to the caller, the sheet it is in and what the caller asked of it.
struct tratador_de_linhas : tratador_xml {
    const ao_ler_linha &por_linha;
    std::string nome_da_folha;
    std::uint32_t folha = 0;                    // the sheet's place in the workbook
    bool folha_oculta = false;                  // only its first row is handed over
    std::uint32_t limite_colunas = max_colunas; // cells at or right of it are dropped
    bool parar_tudo = false;                    // the caller asked to read no further sheet
    linha_em_curso linha;
    linha_de_celulas publica;

    explicit tratador_de_linhas(const ao_ler_linha &f, std::string nome = {})
        : por_linha(f), nome_da_folha(std::move(nome)) {
        linha.celulas.reserve(64);
        linha.texto.reserve(4096);
    }

    // From here on the rows are of sheet `indice`, named `nome`.
    void comeca_folha(std::string nome, std::uint32_t indice, bool oculta) {
        nome_da_folha = std::move(nome);
        folha = indice;
        folha_oculta = oculta;
        limite_colunas = max_colunas;
    }

    // Hands the row gathered to the caller as row `numero` of the sheet; on
    // `para` the parse stops and no further sheet is read. A hidden sheet
    // gives only its first row (the caller may look for its header there):
    // any answer but `para` then skips the rest of it.
    resposta_linha entrega(std::uint64_t numero) {
        publica.nome_da_folha = nome_da_folha;
        publica.folha = folha;
        publica.folha_oculta = folha_oculta;
        publica.numero = static_cast<std::uint32_t>(numero);
        resposta_linha r = por_linha(linha.monta(publica));
        if (r == resposta_linha::ate_a_ultima_coluna) {
            limite_colunas = linha.celulas.empty() ? 0 : linha.celulas.back().coluna + 1;
            r = resposta_linha::continua;
        }
        if (folha_oculta && r == resposta_linha::continua)
            r = resposta_linha::proxima_folha;
        if (r == resposta_linha::para) {
            parar_tudo = true;
            encerra();
        }
        return r;
    }

    // Appends `s` to the text of the cell that starts at `inicio` in the row's
    // buffer, the cell named `celula` in a reason: false, the parse failed,
    // once the cell passes 1 MiB or the row 16 MiB. Checked as the text
    // grows, so a hostile cell costs at most the cap.
    bool acrescenta_texto(std::string_view s, std::size_t inicio, std::uint64_t numero_linha,
                          std::uint32_t coluna) {
        linha.texto.append(s);
        if (linha.texto.size() - inicio > max_texto_celula) {
            falha(nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha), coluna) +
                      ": célula com mais de 1 MiB de texto",
                  false);
            return false;
        }
        if (linha.texto.size() > max_texto_linha) {
            falha(nome_da_folha + ": linha " + std::to_string(numero_linha) +
                      " com mais de 16 MiB de texto",
                  false);
            return false;
        }
        return true;
    }
};

} // namespace pasta_de_trabalho
