#include "import/row_checks.h"

#include "base/validation.h"
#include "import/cell_origin.h"
#include "import/field_rules.h"
#include "import/import_csv.h"
#include "register/client_list.h"

#include <new>

namespace {

// The income rule on the cell as read, with the reading's own reason.
std::optional<std::string> confere_renda_lida(const campos_lidos &valor, cli &novo) {
    std::string_view motivo;
    const auto renda = valor_da_renda(valor, motivo);
    return confere_renda(renda, valor.texto[col_renda], motivo, novo);
}

// The date rule, with a hint when the year has two digits.
std::optional<std::string> confere_data_lida(std::string_view dn, cli &novo) {
    auto problema = confere_data(dn, novo);
    if (problema && data_de_ano_curto(dn)) {
        *problema += dica_de_ano_curto;
    }
    return problema;
}

} // namespace

importacao::importacao(const cli *cadastro, relatorio &r, atualizacao *at) : r_(r) {
    if (at != nullptr) {
        ponte_.emplace(*at, r);
    } else {
        unicos_.emplace(cadastro);
    }
}

importacao::~importacao() {
    for (cli *novo : novos_) {
        libera_cliente(novo);
    }
}

bool importacao::cabecalho(std::span<const std::string> campos, std::size_t linha,
                           notacao_da_renda notacao) {
    notacao_ = notacao;
    const bool ok = mapeia_colunas(campos, linha, r_, mapa_);
    if (ponte_ && mapa_.de_escolhidos) {
        ponte_->exportacao_de_escolhidos();
    }
    return ok;
}

void importacao::linha(std::span<const valor_lido> campos, std::size_t linha) {
    celulas_das_colunas celula{};
    campos_lidos valor;
    if (!celulas_da_linha(campos, mapa_, linha, r_, celula) ||
        !le_campos(celula, notacao_, linha, r_, valor) || !origem_aceita(celula, valor, linha)) {
        return;
    }
    const valor_lido *base =
        mapa_.base >= 0 ? &campos[static_cast<std::size_t>(mapa_.base)] : nullptr;
    if (ponte_ && !ponte_->linha_nova(*celula[col_codigo], valor, base, linha)) {
        if (ponte_->recusou_data_mes_dia()) {
            recusa_mes_dia(valor.texto[col_dn], linha);
        }
        return;
    }
    cli novo{};
    if (sem_controle(valor, linha) && confere_campos(celula, valor, linha, novo)) {
        guarda(novo);
    }
}

// The cells' origin (cell_origin.h): false when a formula or a number
// stands where a typed text must, the problems reported; under --atualizar a
// row equal to its client is let through, for it changes nothing (as an
// untouched damaged client never blocks an update).
bool importacao::origem_aceita(const celulas_das_colunas &celula, const campos_lidos &valor,
                               std::size_t linha) {
    std::string motivo[total_colunas];
    bool recusada = false;
    for (int c = 0; c < total_colunas; ++c) {
        motivo[c] = recusa_pela_origem(*celula[c], c);
        recusada = recusada || !motivo[c].empty();
    }
    if (!recusada || (ponte_ && ponte_->igual_ao_cliente(*celula[col_codigo], valor))) {
        return true;
    }
    for (int c = 0; c < total_colunas; ++c) {
        if (!motivo[c].empty()) {
            r_.problema(linha, c, std::move(motivo[c]));
        }
    }
    return false;
}

void importacao::problema_de_leitura(std::size_t linha, std::size_t caractere, std::string motivo) {
    r_.problema_no_caractere(linha, caractere, std::move(motivo));
}

void importacao::aviso_de_leitura(std::size_t linha, std::string motivo) {
    r_.aviso(linha, relatorio::da_linha, std::move(motivo));
}

void importacao::nomes_de_celula(nomeador_de_celulas nomeia) {
    r_.nomeia_celulas(std::move(nomeia));
}

void importacao::conclui_atualizacao() {
    ponte_->conclui();
}

// Every text of the row, each one's problem reported, before any rule.
bool importacao::sem_controle(const campos_lidos &valor, std::size_t linha) {
    bool ok = true;
    for (int c = 0; c < total_colunas; ++c) {
        const auto col = static_cast<coluna>(c);
        ok = aceita(col, linha, confere_sem_controle(col, valor.texto[c])) && ok;
    }
    return ok;
}

bool importacao::confere_campos(const celulas_das_colunas &celula, const campos_lidos &valor,
                                std::size_t linha, cli &novo) {
    // The code and the CPF are read first and their slots in the tables
    // fetched; the other fields are checked while those come in.
    const bool tem_codigo =
        aceita(col_codigo, linha, confere_codigo(*celula[col_codigo], novo.codigo));
    if (tem_codigo && unicos_) {
        unicos_->antecipa_codigo(novo.codigo);
    }
    const std::string_view cpf = valor.texto[col_cpf];
    const bool tem_cpf = aceita(col_cpf, linha, confere_cpf(cpf, novo));
    const std::uint64_t numero_cpf = tem_cpf ? *numero_do_cpf(novo.CPF) : 0;
    if (tem_cpf && unicos_) {
        unicos_->antecipa_cpf(numero_cpf);
    }
    // `&`, not `&&`: every rule runs and reports, so that a row shows the
    // problems of all its fields at once.
    bool ok = tem_cpf & aceita(col_nome, linha, confere_nome(valor.texto[col_nome], novo)) &
              aceita(col_renda, linha, confere_renda_lida(valor, novo)) &
              aceita_data(valor.texto[col_dn], linha, novo);
    ok = (tem_codigo && (!unicos_ || unicos_->codigo_inedito(novo.codigo, linha, r_))) & ok;
    if (tem_cpf && unicos_) {
        unicos_->confere_cpf_repetido(numero_cpf, cpf, linha, r_);
    }
    return ok;
}

// True when there is no problem; else false, the problem reported.
bool importacao::aceita(coluna c, std::size_t linha, std::optional<std::string> &&problema) {
    if (problema) {
        r_.problema(linha, c, std::move(*problema));
        return false;
    }
    return true;
}

// The date rule; but a date that reads only as month/day refuses the whole
// file, said once, at the first such date: by the rule alone, only the rows
// of a day above 12 would be refused, and every other date read swapped.
bool importacao::aceita_data(std::string_view dn, std::size_t linha, cli &novo) {
    if (data_mes_dia(dn)) {
        recusa_mes_dia(dn, linha);
        return false;
    }
    return aceita(col_dn, linha, confere_data_lida(dn, novo));
}

void importacao::recusa_mes_dia(std::string_view dn, std::size_t linha) {
    if (!mes_dia_relatado_) {
        mes_dia_relatado_ = true;
        r_.problema(linha, col_dn, problema_de_mes_dia(dn));
    }
}

void importacao::guarda(const cli &novo) {
    cli *registro = novo_cliente();
    if (registro == nullptr) {
        throw std::bad_alloc();
    }
    *registro = novo;
    novos_.push_back(registro);
}
