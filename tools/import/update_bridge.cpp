#include "import/update_bridge.h"

#include "common/export_base.h"
#include "common/tool_support.h"
#include "import/field_rules.h"
#include "import/import_csv.h"

#include <cmath>
#include <string_view>

namespace {

// A code as a damaged client may hold it, 0 or less too: a whole number of
// 32 bits in a number cell, or a code's text.
std::optional<std::int32_t> codigo_qualquer(const valor_lido &celula) {
    std::int32_t codigo = 0;
    if (celula.tipo == tipo_do_valor::texto && converte_codigo_exato(celula.texto, codigo)) {
        return codigo;
    }
    const auto n =
        celula.tipo == tipo_do_valor::numero ? numero_da_celula(celula.texto) : std::nullopt;
    if (n && *n == std::trunc(*n) && *n >= -2147483648.0 && *n <= 2147483647.0) {
        return static_cast<std::int32_t>(*n);
    }
    return std::nullopt;
}

// The row as the update takes it; in `motivo_lido`, when given, the
// reading's own reason for an income that is no number. That reason is not
// passed on (a changed income is refused with renda_deve_ser_positiva), but
// for a point that may be a thousands mark: how to write it.
linha_da_planilha linha_de(std::int32_t codigo, const campos_lidos &valor, std::size_t linha,
                           std::string_view *motivo_lido = nullptr) {
    std::string_view motivo;
    return {.codigo = codigo,
            .nome = valor.texto[col_nome],
            .cpf = valor.texto[col_cpf],
            .renda = valor.texto[col_renda],
            .dn = valor.texto[col_dn],
            .valor_da_renda = valor_da_renda(valor, motivo_lido ? *motivo_lido : motivo),
            .linha = linha};
}

} // namespace

// The row's base, null when its cell is empty; false, the problem reported,
// when the cell is no base as the export wrote it.
bool ponte_da_atualizacao::le_base(const valor_lido *celula, std::size_t linha, const cli *&base) {
    base = nullptr;
    if (celula == nullptr || celula->texto.empty()) {
        return true;
    }
    if (celula->tipo == tipo_do_valor::texto &&
        ::le_base(celula->texto, base_) == leitura_da_base::lida) {
        base = &base_;
        return true;
    }
    r_.problema(linha, col_codigo,
                "a base da exportação desta linha (coluna oculta \"Base da exportação\") foi "
                "alterada; não a altere: exporte de novo, ou apague a célula para a linha ser "
                "um cliente novo");
    return false;
}

bool ponte_da_atualizacao::linha_nova(const valor_lido &celula_do_codigo, const campos_lidos &valor,
                                      const valor_lido *celula_da_base, std::size_t linha) {
    data_mes_dia_ = false;
    if (auto problema = confere_sem_controle(col_codigo, valor.texto[col_codigo])) {
        r_.problema(linha, col_codigo, std::move(*problema));
        return false;
    }
    std::int32_t codigo = 0;
    if (auto problema = confere_codigo(celula_do_codigo, codigo)) {
        // A damaged client's code: its row untouched changes nothing and
        // blocks nothing; changed, it is refused as any such code.
        const auto guardado = codigo_qualquer(celula_do_codigo);
        if (!guardado || !at_.intocada(*guardado, linha_de(*guardado, valor, linha))) {
            r_.problema(linha, col_codigo, std::move(*problema));
        }
        return false;
    }
    std::string_view motivo;
    linha_da_planilha l = linha_de(codigo, valor, linha, &motivo);
    l.planilha_com_bases = celula_da_base != nullptr;
    if (!le_base(celula_da_base, linha, l.base)) {
        return false;
    }
    const auto desfecho = at_.examina(l, notas_);
    if (motivo == milhar_ambiguo || motivo == milhar_ambiguo_na_pasta) {
        explica_renda(l.renda, motivo);
    }
    data_mes_dia_ = data_mes_dia(l.dn) && tira_problema_da_data();
    relata_notas();
    return desfecho == atualizacao::desfecho::nova;
}

bool ponte_da_atualizacao::igual_ao_cliente(const valor_lido &celula_do_codigo,
                                            const campos_lidos &valor) const {
    std::int32_t codigo = 0;
    if (confere_codigo(celula_do_codigo, codigo)) {
        return false;
    }
    return at_.sem_mudanca(linha_de(codigo, valor, 0));
}

void ponte_da_atualizacao::conclui() {
    at_.conclui(notas_);
    relata_notas();
}

void ponte_da_atualizacao::explica_renda(std::string_view texto, std::string_view motivo) {
    for (nota_da_linha &n : notas_) {
        if (n.campo == col_renda && !n.aviso) {
            n.motivo = "renda inválida: " + entre_aspas(texto) + std::string(motivo);
        }
    }
}

bool ponte_da_atualizacao::tira_problema_da_data() {
    const auto antes = notas_.size();
    std::erase_if(notas_, [](const nota_da_linha &n) { return n.campo == col_dn && !n.aviso; });
    return notas_.size() != antes;
}

void ponte_da_atualizacao::relata_notas() {
    for (nota_da_linha &n : notas_) {
        if (n.aviso) {
            r_.aviso(n.linha, n.campo, std::move(n.motivo));
        } else {
            r_.problema(n.linha, n.campo, std::move(n.motivo));
        }
    }
    notas_.clear();
}
