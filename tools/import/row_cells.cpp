#include "import/row_cells.h"

#include "base/utf8.h"
#include "import/field_rules.h"
#include "import/import_csv.h"

#include <cstdio>
#include <string>

namespace {

// False for what no field takes, the problem reported.
bool celula_com_valor(const valor_lido &v, std::size_t linha, int c, relatorio &r) {
    std::string motivo;
    switch (v.tipo) {
    case tipo_do_valor::erro:
        motivo = "célula com erro";
        if (!tem_caractere_de_controle(v.texto)) {
            motivo += ": " + texto_visivel(v.texto);
        }
        break;
    case tipo_do_valor::formula_sem_valor:
        motivo = "fórmula sem valor calculado: grave a pasta de novo num programa de "
                 "planilhas que calcule as fórmulas, ou troque a fórmula pelo valor";
        break;
    case tipo_do_valor::booleano:
        motivo = std::string(colunas[c].campo) + ": valor lógico (" +
                 (v.texto == "1" ? "VERDADEIRO" : "FALSO") + "), não um texto nem um número";
        break;
    default:
        return true;
    }
    r.problema(linha, c, std::move(motivo));
    return false;
}

bool le_nome(const valor_lido &nome, std::size_t linha, relatorio &r) {
    if (nome.tipo == tipo_do_valor::data) {
        r.problema(linha, col_nome, "nome inválido: a célula é uma data");
        return false;
    }
    // A name in a number cell ("007" typed becomes 7) is cell_origin.h's.
    return true;
}

void le_cpf(const valor_lido &cpf, std::size_t linha, relatorio &r, campos_lidos &v) {
    if (cpf.tipo != tipo_do_valor::numero) {
        return;
    }
    // A CPF typed into a sheet becomes a number, which loses its leading
    // zeros: they are put back to its 11 digits.
    if (const auto n = inteiro_da_celula(cpf.texto, 99999999999.0)) {
        std::snprintf(v.cpf, sizeof v.cpf, "%011lld", static_cast<long long>(*n));
        if (std::string_view(v.cpf) != cpf.texto) {
            r.aviso(linha, col_cpf,
                    "CPF gravado como número (" + std::string(cpf.texto) +
                        "); lido com os zeros à esquerda: " + v.cpf);
        }
        v.texto[col_cpf] = v.cpf;
    }
}

bool le_data(const valor_lido &dn, std::size_t linha, relatorio &r, campos_lidos &v) {
    if (dn.como_data && !dn.data_valida) {
        r.problema(linha, col_dn, "data de nascimento inválida: " + std::string(dn.motivo_data));
        return false;
    }
    if (dn.como_data) {
        std::snprintf(v.dn, sizeof v.dn, "%02d/%02d/%04d", dn.dia, dn.mes, dn.ano);
        v.texto[col_dn] = v.dn;
    } else if (dn.tipo == tipo_do_valor::numero) {
        r.problema(linha, col_dn,
                   "data de nascimento inválida: o número " + std::string(dn.texto) +
                       " não tem formato de data (use DD/MM/AAAA)");
        return false;
    }
    return true;
}

} // namespace

bool celulas_da_linha(std::span<const valor_lido> campos, const mapa_de_colunas &mapa,
                      std::size_t linha, relatorio &r, celulas_das_colunas &celula) {
    if (campos.size() != mapa.celulas) {
        r.problema(linha, relatorio::da_linha,
                   "a linha tem " + std::to_string(campos.size()) + " campo(s); o cabeçalho tem " +
                       std::to_string(mapa.celulas));
        return false;
    }
    bool ok = true;
    for (int c = 0; c < total_colunas; ++c) {
        celula[c] = &campos[static_cast<std::size_t>(mapa.posicao[c])];
        ok = celula_com_valor(*celula[c], linha, c, r) && ok;
    }
    return ok;
}

bool le_campos(const celulas_das_colunas &celula, notacao_da_renda notacao, std::size_t linha,
               relatorio &r, campos_lidos &v) {
    for (int c = 0; c < total_colunas; ++c) {
        v.texto[c] = celula[c]->texto;
    }
    const bool nome_ok = le_nome(*celula[col_nome], linha, r);
    le_cpf(*celula[col_cpf], linha, r, v);
    v.renda = celula[col_renda];
    v.notacao = notacao;
    return le_data(*celula[col_dn], linha, r, v) && nome_ok;
}

std::optional<double> valor_da_renda(const campos_lidos &v, std::string_view &motivo) {
    const valor_lido &celula = *v.renda;
    motivo = renda_deve_ser_positiva;
    if (celula.tipo == tipo_do_valor::numero) {
        return numero_da_celula(celula.texto);
    }
    if (celula.tipo == tipo_do_valor::texto) {
        return renda_do_texto(celula.texto, v.notacao, motivo);
    }
    motivo = " (a célula é uma data, não um número)";
    return std::nullopt;
}
