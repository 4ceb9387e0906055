#include "steps.h"

#include <gtest/gtest.h>

namespace e2e {

namespace {

// Leaves a pause prompt, which brings the menu back.
void volta_ao_menu(Operator &op) {
    op.presses('x');
    ASSERT_TRUE(op.sees(main_menu()));
}

// Option 2 or 3 up to its code prompt.
bool abre_dialogo_de_codigo(Operator &op, char opcao) {
    op.presses(opcao);
    return op.sees(std::string(clear_screen) + (opcao == '2' ? titulo_consulta : titulo_exclusao) +
                   prompt_codigo_busca);
}

void dialogo_de_codigo(Operator &op, char opcao, const std::string &codigo,
                       const std::string &resposta) {
    ASSERT_TRUE(abre_dialogo_de_codigo(op, opcao));
    op.types(codigo);
    ASSERT_TRUE(op.sees(resposta + std::string(pause_prompt)));
    volta_ao_menu(op);
}

} // namespace

void ate_o_menu(Operator &op) {
    ASSERT_TRUE(op.sees(no_file_message));
    volta_ao_menu(op);
}

bool abre_inclusao(Operator &op) {
    op.presses('1');
    return op.sees(std::string(clear_screen) + titulo_inclusao + prompt_codigo);
}

void preenche_inclusao(Operator &op, const std::string &codigo, const std::string &nome,
                       const std::string &cpf, const std::string &renda, const std::string &dn) {
    op.types(codigo);
    ASSERT_TRUE(op.sees(prompt_nome));
    op.types(nome);
    ASSERT_TRUE(op.sees(prompt_cpf));
    op.types(cpf);
    ASSERT_TRUE(op.sees(prompt_renda));
    op.types(renda);
    ASSERT_TRUE(op.sees(prompt_data));
    op.types(dn);
    ASSERT_TRUE(op.sees(cliente_cadastrado + std::string(pause_prompt)));
    volta_ao_menu(op);
}

void inclui(Operator &op, const std::string &codigo, const std::string &nome,
            const std::string &cpf, const std::string &renda, const std::string &dn) {
    ASSERT_TRUE(abre_inclusao(op));
    preenche_inclusao(op, codigo, nome, cpf, renda, dn);
}

bool abre_consulta(Operator &op) {
    return abre_dialogo_de_codigo(op, '2');
}

void consulta(Operator &op, const std::string &codigo, const std::string &resposta) {
    dialogo_de_codigo(op, '2', codigo, resposta);
}

void exclusao(Operator &op, const std::string &codigo, const std::string &resposta) {
    dialogo_de_codigo(op, '3', codigo, resposta);
}

void relatorio(Operator &op, const std::string &linhas) {
    op.presses('5');
    ASSERT_TRUE(
        op.sees(std::string(clear_screen) + titulo_relatorio + linhas + std::string(pause_prompt)));
    volta_ao_menu(op);
}

void finaliza(Operator &op, char tecla) {
    op.presses('6');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + fim + std::string(pause_prompt)));
    op.presses(tecla);
    ASSERT_TRUE(op.sees(gravado));
    op.presses(tecla);
}

} // namespace e2e
