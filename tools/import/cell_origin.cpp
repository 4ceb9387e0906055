#include "import/cell_origin.h"

namespace {

// How a spreadsheet keeps what is typed into a cell as text.
constexpr const char *como_texto =
    "digite com um apóstrofo antes (') ou formate a coluna como texto antes de digitar";

bool resultado_guardado(const valor_lido &v) {
    return v.formula && (v.tipo == tipo_do_valor::texto || v.tipo == tipo_do_valor::numero ||
                         v.tipo == tipo_do_valor::data);
}

} // namespace

std::string recusa_pela_origem(const valor_lido &v, int c) {
    if (c == col_dn && resultado_guardado(v)) {
        return "dn: a célula é uma fórmula, não uma data digitada; digite a data (DD/MM/AAAA) "
               "no lugar da fórmula ou, para guardá-la como texto, " +
               std::string(como_texto);
    }
    if ((c == col_nome || c == col_cpf) && resultado_guardado(v)) {
        return std::string(colunas[c].campo) +
               ": a célula é uma fórmula, não um texto digitado; troque a fórmula pelo valor e, "
               "para guardá-lo como texto, " +
               como_texto;
    }
    if (c == col_nome && v.tipo == tipo_do_valor::numero) {
        // The number's text is digits, a sign, a point or an exponent: safe
        // to show.
        return "nome numa célula de número (" + std::string(v.texto) +
               "): um nome é texto, e os zeros à esquerda ou outra forma já se perderam; para "
               "guardá-lo como texto, " +
               como_texto;
    }
    return {};
}
