// The parts of an Office Open XML workbook (.xlsx) read whole before its
// sheets: the relationships that lead from part to part, the workbook part
// (its sheets in order, which are hidden, and its date system), the styles
// (which cell formats show a date) and the shared strings. The sheets
// themselves are xlsx_sheets.h.
#pragma once

#include "workbook/memory_zip.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pasta_de_trabalho {

struct relacao {
    std::string id, tipo, alvo; // `alvo` resolved to a part name
};

// Whether the relationship's type ends in `fim` ("/worksheet").
bool tipo_termina_em(const relacao &r, std::string_view fim);

// The relationships of the part `parte` ("" for the package's own), external
// targets left out. False with the reason in `motivo` when the part is
// missing, damaged or malformed. Throws std::bad_alloc.
bool le_relacoes(arquivo_zip &zip, const std::string &parte, std::vector<relacao> &relacoes,
                 std::string &motivo);

struct folha_xlsx {
    std::string nome, id;
    bool oculta = false; // state "hidden" or "veryHidden": the user does not see it
};

struct parte_workbook {
    bool e_workbook = false; // the root element is a workbook
    bool data1904 = false;   // date1904 "1" or "true"
    std::vector<folha_xlsx> folhas;
};

// The workbook part `nome`. False with the reason in `motivo` as le_xml
// (xml_parser.h) gives it. Throws std::bad_alloc.
bool le_workbook(arquivo_zip &zip, const std::string &nome, parte_workbook &livro,
                 std::string &motivo);

// Per index of cellXfs, whether its number format shows a date. Read in
// time linear in the part, whatever the number of formats and styles.
struct estilos_xlsx {
    std::vector<bool> estilo_data;

    // Whether the style `indice` shows a date; false past the last one.
    bool e_data(std::uint64_t indice) const {
        return indice < estilo_data.size() && estilo_data[indice];
    }
};

// The styles part `nome` into `estilos`. False as le_workbook.
bool le_estilos(arquivo_zip &zip, const std::string &nome, estilos_xlsx &estilos,
                std::string &motivo);

// The shared strings, one after another in one text: string i is
// todos[fins[i-1], fins[i]) (from 0 for the first).
struct textos_compartilhados {
    std::string todos;
    std::vector<std::size_t> fins;

    std::size_t quantos() const { return fins.size(); }
    std::string_view texto(std::size_t i) const {
        const std::size_t de = i == 0 ? 0 : fins[i - 1];
        return std::string_view(todos).substr(de, fins[i] - de);
    }
};

// The shared strings part `nome` into `textos`; a string past 1 MiB is
// refused as it grows. False as le_workbook.
bool le_textos(arquivo_zip &zip, const std::string &nome, textos_compartilhados &textos,
               std::string &motivo);

// A text of an Office Open XML cell writes the characters XML cannot hold
// (and '_' before such a form) as "_xHHHH_", the UTF-16 unit in hex. Decodes
// them in place in `texto` from `inicio` on (the UTF-8 form of a unit is never
// longer); a form naming half a surrogate pair, or not quite a form, stays as
// it is. The new length from `inicio`.
std::size_t decodifica_escapes(std::string &texto, std::size_t inicio);

} // namespace pasta_de_trabalho
