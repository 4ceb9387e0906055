// What an operator does at the menu, step by step, and the dialogue texts
// those steps expect. A step ends back at the menu unless its comment says
// otherwise; one that fails stops there, its failure recorded in the test.
#pragma once

#include "session.h"

#include <string>

namespace e2e {

// Texts of the dialogues, before crlf.
inline const std::string end_banner = "\nF I M !!!.";
inline const std::string saved_message = "\n\nArquivo cadastrado";
inline const std::string inclusion_title = "\n\tINCLUSAO:\n\n";
inline const std::string query_title = "\n\tCONSULTA:\n\n";
inline const std::string removal_title = "\n\tEXCLUSAO:\n\n";
inline const std::string report_title = "\n\tRELATORIO GERAL:\n";
inline const std::string letter_prompt = "\n\tListar NOME e CPF:\nTecle a primeira letra\t";
inline const std::string code_prompt = "\nDigite o codigo do cliente\t";
inline const std::string name_prompt = "\nDigite o Nome do cliente\t";
inline const std::string cpf_prompt = "\nDigite o CPF do cliente\t\t";
inline const std::string income_prompt = "\nDigite a Renda do cliente\t";
inline const std::string date_prompt = "\nDigite Data de Nascimento do cliente\n\t";
inline const std::string client_registered = "Cliente cadastrado";
// The code prompt of the query and of the removal.
inline const std::string search_code_prompt = "\nCODIGO:\t";
inline const std::string code_not_found = "\nCodigo nao existe";
inline const std::string client_removed = "\nCliente Excluido";

// Leaves a pause prompt with a key, which brings the menu back.
void back_to_menu(Operator &op);

// A run started without a file: its message, a key, and the menu.
void reach_menu_without_file(Operator &op);

// Option 1 up to its code prompt; whether the prompt came.
bool open_inclusion(Operator &op);
// At the code prompt of an inclusion: the five entries, all accepted, and
// back to the menu.
void fill_inclusion(Operator &op, const std::string &codigo, const std::string &nome,
                    const std::string &cpf, const std::string &renda, const std::string &dn);
// A whole accepted inclusion, from the menu back to the menu.
void include_client(Operator &op, const std::string &codigo, const std::string &nome,
                    const std::string &cpf, const std::string &renda, const std::string &dn);

// Option 2 up to its code prompt; whether the prompt came.
bool open_query(Operator &op);
// Option 2 or 3 with the code line `codigo`, answered by `answer`.
void query_code(Operator &op, const std::string &codigo, const std::string &answer);
void remove_code(Operator &op, const std::string &codigo, const std::string &answer);

// The report (option 5) showing `lines`.
void report(Operator &op, const std::string &lines);

// Ends through option 6: `pressed` at its pause prompt, which saves, and again
// after the saving message, which ends the run.
void end_with_option_6(Operator &op, char pressed = 'x');

} // namespace e2e
