#include "import/field_rules.h"

#include "base/numbers.h"
#include "base/validation.h"
#include "common/tool_support.h"
#include "import/import_report.h"

#include <cstring>
#include <utility>

namespace {

constexpr std::size_t max_nome = sizeof(cli::nome) - 1;

// The text into a field of `largura` bytes, the rest zero; false, the field
// left empty, when it does not fit with its terminator.
template <std::size_t largura> bool copia_campo(std::string_view texto, char (&campo)[largura]) {
    std::memset(campo, 0, largura);
    if (texto.size() >= largura) {
        return false;
    }
    texto.copy(campo, texto.size());
    return true;
}

} // namespace

std::string problema_de_controle(coluna c) {
    return std::string(colunas[c].campo) + ": caractere de controle no valor";
}

std::optional<std::string> confere_codigo(const valor_lido &celula, std::int32_t &codigo) {
    const std::string_view v = celula.texto;
    // As the inclusion takes it from a file: positive. A workbook's number
    // cell holding a whole number is taken too.
    bool lido = false;
    if (celula.tipo == tipo_do_valor::numero) {
        const auto n = inteiro_da_celula(v, 2147483647.0);
        lido = n.has_value();
        codigo = static_cast<std::int32_t>(n.value_or(0));
    } else if (celula.tipo == tipo_do_valor::texto) {
        lido = converte_codigo_exato(v, codigo);
    }
    if (!lido || codigo <= 0) {
        return "código " + entre_aspas(v) +
               " inválido: deve ser um número inteiro positivo de até 2147483647";
    }
    return std::nullopt;
}

std::optional<std::string> confere_nome(std::string_view nome, cli &registro) {
    if (!copia_campo(nome, registro.nome)) {
        return "nome com " + std::to_string(nome.size()) + " bytes; o limite é " +
               std::to_string(max_nome);
    }
    if (tem_nao_caractere(nome)) {
        return std::string(nome_com_nao_caractere);
    }
    return std::nullopt;
}

std::optional<std::string> confere_cpf(std::string_view cpf, cli &registro) {
    if (!copia_campo(cpf, registro.CPF) || valida_cpf(registro.CPF) == 0) {
        return "CPF inválido: " + entre_aspas(cpf);
    }
    return std::nullopt;
}

std::optional<std::string> confere_renda(std::optional<double> valor, std::string_view texto,
                                         std::string_view porque, cli &registro) {
    if (!valor || !(*valor > 0.0)) {
        return "renda inválida: " + entre_aspas(texto) + std::string(porque);
    }
    registro.renda = *valor;
    return std::nullopt;
}

std::optional<std::string> confere_data(std::string_view dn, cli &registro) {
    if (!copia_campo(dn, registro.dn) || !valida_data(registro.dn)) {
        return "data de nascimento inválida: " + entre_aspas(dn);
    }
    return std::nullopt;
}

bool data_mes_dia(std::string_view dn) {
    // DD?MM?AAAA, or DD?MM?AA as a spreadsheet shows a date by default.
    const bool ano_curto = dn.size() == 8 && digito(dn[6]) && digito(dn[7]);
    if ((dn.size() != 10 && !ano_curto) || !digito(dn[0]) || !digito(dn[1]) || !digito(dn[3]) ||
        !digito(dn[4])) {
        return false;
    }
    const int primeiros = 10 * (dn[0] - '0') + (dn[1] - '0');
    const int segundos = 10 * (dn[3] - '0') + (dn[4] - '0');
    if (segundos <= 12 || primeiros > 12) {
        return false;
    }
    // Swapped; a two-digit year taken as 2000, which has every day.
    char trocada[11] = "00/00/2000";
    dn.copy(trocada, ano_curto ? 5 : 10);
    std::swap(trocada[0], trocada[3]);
    std::swap(trocada[1], trocada[4]);
    return valida_data(trocada);
}

std::string problema_de_mes_dia(std::string_view dn) {
    return "as datas do arquivo estão em mês/dia/ano: " + entre_aspas(dn) +
           " é a primeira que só se lê assim, e o arquivo inteiro é recusado, pois nas outras "
           "dia e mês ficariam trocados; grave as datas como DD/MM/AAAA (na planilha, formate a "
           "coluna como data DD/MM/AAAA, ou como texto, antes de gravar)";
}
