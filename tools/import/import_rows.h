// What the importer's readers hand over, whatever the file: the header's
// names and then each row's cells, typed as the file holds them. A CSV gives
// text cells only; a workbook gives numbers, dates, booleans, errors and
// formulas saved without their result too. The checks of the rows
// (row_checks.h) take it from there, and never see the file's bytes.
#pragma once

#include "common/columns.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The column a header cell names, compared without regard to case or
// accents as the name search compares ("Código", "DATA DE NASCIMENTO"); -1
// for any other name.
int coluna_de(std::string_view nome);

enum class tipo_do_valor : unsigned char {
    texto,             // `texto` the text, UTF-8
    numero,            // `texto` the number exactly as stored ("1500.5", "1.5E-3")
    data,              // a date cell: see `data_valida`
    booleano,          // `texto` "1" or "0"
    erro,              // `texto` the error as stored ("#DIV/0!")
    formula_sem_valor, // a formula saved without its result
};

// One cell. A date cell, and a number shown as a date (`como_data`), come
// with the day they stand for when it is one (`data_valida`), else with the
// reason it is none; a number shown as a date is still a number outside the
// date column. A formula's cell (`formula`, only in a workbook) holds the
// result the program that saved it computed.
struct valor_lido {
    tipo_do_valor tipo = tipo_do_valor::texto;
    bool formula = false;
    std::string_view texto;
    bool como_data = false;
    bool data_valida = false;
    int dia = 0, mes = 0, ano = 0;
    std::string_view motivo_data;
};

// A number cell's text exactly, as std::from_chars reads it; nothing for
// what is no finite number.
std::optional<double> numero_da_celula(std::string_view texto);

// A number cell that holds a whole number from 0 to `maximo` exactly ("17",
// "17.0", "1.7E1"); nothing for any other.
std::optional<std::int64_t> inteiro_da_celula(std::string_view texto, double maximo);

// A workbook cell's name for messages from its row (from 1) and column (0 is
// A), "Clientes!D7"; for the whole row (coluna npos) "Clientes, linha 7".
using nomeador_de_celulas = std::function<std::string(std::size_t linha, std::size_t coluna)>;

// How a text cell of the income column is read: with a decimal point (the
// RFC 4180 dialect), with a decimal comma and '.' between thousands (';' or
// the spreadsheet header), or as a workbook's text cell holds an income (the
// exporter's shortest form, with a point).
enum class notacao_da_renda { ponto, virgula, texto_de_pasta };

// Where a reader sends what it reads. Lines are the file's, counted from 1
// (a CSV's physical lines, a sheet's rows); line 0 is the whole file.
class destino_da_leitura {
  public:
    virtual ~destino_da_leitura() = default;

    // The header's names by position, and how the rows' incomes are written.
    // False when the header cannot be used (its problems already reported):
    // the reader then reads no row.
    virtual bool cabecalho(std::span<const std::string> nomes, std::size_t linha,
                           notacao_da_renda notacao) = 0;

    // A row holding something, its cells by the header's positions.
    virtual void linha(std::span<const valor_lido> campos, std::size_t linha) = 0;

    // A problem of the file itself, before or between rows; `caractere`
    // (from 1) says where on the line, or 0.
    virtual void problema_de_leitura(std::size_t linha, std::size_t caractere,
                                     std::string motivo) = 0;
    virtual void aviso_de_leitura(std::size_t linha, std::string motivo) = 0;

    // From now on places are a workbook sheet's cells, named by `nomeia`.
    virtual void nomes_de_celula(nomeador_de_celulas nomeia) = 0;
};
