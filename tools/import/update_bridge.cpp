#include "import/update_bridge.h"

#include "import/field_rules.h"
#include "import/import_csv.h"

#include <string_view>

bool ponte_da_atualizacao::linha_nova(const valor_lido &celula_do_codigo, const campos_lidos &valor,
                                      std::size_t linha) {
    data_mes_dia_ = false;
    if (auto problema = confere_sem_controle(col_codigo, valor.texto[col_codigo])) {
        r_.problema(linha, col_codigo, std::move(*problema));
        return false;
    }
    std::int32_t codigo = 0;
    if (auto problema = confere_codigo(celula_do_codigo, codigo)) {
        r_.problema(linha, col_codigo, std::move(*problema));
        return false;
    }
    // The reading's own reason for an income that is no number is not
    // passed on (a changed income is refused with renda_deve_ser_positiva),
    // but for a point that may be a thousands mark: how to write it.
    std::string_view motivo;
    const linha_da_planilha l{.codigo = codigo,
                              .nome = valor.texto[col_nome],
                              .cpf = valor.texto[col_cpf],
                              .renda = valor.texto[col_renda],
                              .dn = valor.texto[col_dn],
                              .valor_da_renda = valor_da_renda(valor, motivo),
                              .linha = linha};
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
    std::string_view motivo;
    const linha_da_planilha l{.codigo = codigo,
                              .nome = valor.texto[col_nome],
                              .cpf = valor.texto[col_cpf],
                              .renda = valor.texto[col_renda],
                              .dn = valor.texto[col_dn],
                              .valor_da_renda = valor_da_renda(valor, motivo),
                              .linha = 0};
    return at_.sem_mudanca(l);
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
