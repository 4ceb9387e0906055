/*
 * Plays the operator's dialogues as keys or lines sent in turn with awaited screens. Each answer
 * is awaited before the next entry, which keeps the transcript in screen order. Query and removal
 * share code_dialogue, and steps that end at the menu close through back_to_menu. The openers
 * return bool because ASSERT_TRUE needs a void function, and it leaves only the function it stands
 * in.
 */
#include "steps.h"

#include <gtest/gtest.h>

namespace e2e {

void back_to_menu(Operator &op) {
    op.presses('x');
    ASSERT_TRUE(op.sees(main_menu()));
}

namespace {

// Option 2 or 3 up to its code prompt.
bool open_code_dialogue(Operator &op, char option) {
    op.presses(option);
    // Any option but '2' selects the removal title, so callers pass only '2' or '3'.
    return op.sees(std::string(clear_screen) + (option == '2' ? query_title : removal_title) +
                   search_code_prompt);
}

void code_dialogue(Operator &op, char option, const std::string &codigo,
                   const std::string &answer) {
    ASSERT_TRUE(open_code_dialogue(op, option));
    op.types(codigo);
    // Answer and pause prompt are awaited as one text, so anything written between them fails the
    // step.
    ASSERT_TRUE(op.sees(answer + std::string(pause_prompt)));
    back_to_menu(op);
}

} // namespace

void reach_menu_without_file(Operator &op) {
    ASSERT_TRUE(op.sees(no_file_message));
    back_to_menu(op);
}

bool open_inclusion(Operator &op) {
    op.presses('1');
    return op.sees(std::string(clear_screen) + inclusion_title + code_prompt);
}

void fill_inclusion(Operator &op, const std::string &codigo, const std::string &nome,
                    const std::string &cpf, const std::string &renda, const std::string &dn) {
    op.types(codigo);
    ASSERT_TRUE(op.sees(name_prompt));
    op.types(nome);
    ASSERT_TRUE(op.sees(cpf_prompt));
    op.types(cpf);
    ASSERT_TRUE(op.sees(income_prompt));
    op.types(renda);
    ASSERT_TRUE(op.sees(date_prompt));
    op.types(dn);
    ASSERT_TRUE(op.sees(client_registered + std::string(pause_prompt)));
    back_to_menu(op);
}

void include_client(Operator &op, const std::string &codigo, const std::string &nome,
                    const std::string &cpf, const std::string &renda, const std::string &dn) {
    // Stops before any entry is typed when the prompt did not come.
    ASSERT_TRUE(open_inclusion(op));
    fill_inclusion(op, codigo, nome, cpf, renda, dn);
}

bool open_query(Operator &op) {
    return open_code_dialogue(op, '2');
}

void query_code(Operator &op, const std::string &codigo, const std::string &answer) {
    code_dialogue(op, '2', codigo, answer);
}

void remove_code(Operator &op, const std::string &codigo, const std::string &answer) {
    code_dialogue(op, '3', codigo, answer);
}

void report(Operator &op, const std::string &lines) {
    op.presses('5');
    ASSERT_TRUE(
        op.sees(std::string(clear_screen) + report_title + lines + std::string(pause_prompt)));
    back_to_menu(op);
}

void end_with_option_6(Operator &op, char pressed) {
    op.presses('6');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + end_banner + std::string(pause_prompt)));
    op.presses(pressed);
    ASSERT_TRUE(op.sees(saved_message));
    // Nothing is awaited after this key: the caller waits for the exit, as end_session does.
    op.presses(pressed);
}

} // namespace e2e
