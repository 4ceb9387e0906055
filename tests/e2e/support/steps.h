// What an operator does at the menu, step by step, and the dialogue texts
// those steps expect. A step ends back at the menu unless its comment says
// otherwise; one that fails stops there, its failure recorded in the test.
#pragma once

#include "session.h"

#include <string>

namespace e2e {

// Texts of the dialogues, before crlf.
inline const std::string fim = "\nF I M !!!.";
inline const std::string gravado = "\n\nArquivo cadastrado";
inline const std::string titulo_inclusao = "\n\tINCLUSAO:\n\n";
inline const std::string titulo_consulta = "\n\tCONSULTA:\n\n";
inline const std::string titulo_exclusao = "\n\tEXCLUSAO:\n\n";
inline const std::string titulo_relatorio = "\n\tRELATORIO GERAL:\n";
inline const std::string pergunta_letra = "\n\tListar NOME e CPF:\nTecle a primeira letra\t";
inline const std::string prompt_codigo = "\nDigite o codigo do cliente\t";
inline const std::string prompt_nome = "\nDigite o Nome do cliente\t";
inline const std::string prompt_cpf = "\nDigite o CPF do cliente\t\t";
inline const std::string prompt_renda = "\nDigite a Renda do cliente\t";
inline const std::string prompt_data = "\nDigite Data de Nascimento do cliente\n\t";
inline const std::string cliente_cadastrado = "Cliente cadastrado";
// The code prompt of the query and of the removal.
inline const std::string prompt_codigo_busca = "\nCODIGO:\t";
inline const std::string codigo_nao_existe = "\nCodigo nao existe";
inline const std::string cliente_excluido = "\nCliente Excluido";

// A run started without a file: its message, a key, and the menu.
void ate_o_menu(Operator &op);

// Option 1 up to its code prompt; whether the prompt came.
bool abre_inclusao(Operator &op);
// At the code prompt of an inclusion: the five entries, all accepted, and
// back to the menu.
void preenche_inclusao(Operator &op, const std::string &codigo, const std::string &nome,
                       const std::string &cpf, const std::string &renda, const std::string &dn);
// A whole accepted inclusion, from the menu back to the menu.
void inclui(Operator &op, const std::string &codigo, const std::string &nome,
            const std::string &cpf, const std::string &renda, const std::string &dn);

// Option 2 up to its code prompt; whether the prompt came.
bool abre_consulta(Operator &op);
// Option 2 or 3 with the code line `codigo`, answered by `resposta`.
void consulta(Operator &op, const std::string &codigo, const std::string &resposta);
void exclusao(Operator &op, const std::string &codigo, const std::string &resposta);

// The report (option 5) showing `linhas`.
void relatorio(Operator &op, const std::string &linhas);

// Ends through option 6: `tecla` at its pause prompt, which saves, and again
// after the saving message, which ends the run.
void finaliza(Operator &op, char tecla = 'x');

} // namespace e2e
