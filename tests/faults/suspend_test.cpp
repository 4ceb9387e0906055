// Ctrl-Z and fg under a job-control parent. The shell writes over the screen
// while the run is stopped, so once it is continued the wait it stopped at
// shows its screen again: the menu is drawn whole (with the invalid-option
// message when it was showing), any other key wait writes its prompt's last
// line again, and so does a line prompt, dropping what was typed of the line.
#include "fault_support.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;

const std::string short_name_prompt = "Digite o Nome do cliente\t";
const std::string short_code_prompt = "Digite o codigo do cliente\t";

// The rest of an inclusion from its CPF prompt, then option 6.
void finish_inclusion_and_leave(TerminalSession &s) {
    ASSERT_TRUE(s.expect("CPF do cliente\t\t"));
    s.line("111.444.777-35");
    ASSERT_TRUE(s.expect("Renda do cliente\t"));
    s.line("1500");
    ASSERT_TRUE(s.expect("Nascimento do cliente\r\n\t"));
    s.line("01/01/2000");
    ASSERT_TRUE(s.expect("Cliente cadastrado"));
    s.key(' ');
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    ASSERT_TRUE(save_and_leave(s));
}

std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) {
        ++n;
    }
    return n;
}

TEST(SuspendAtALinePrompt, PromptIsShownAgainAndTextTypedBeforeIsDropped) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    s.key('1');
    ASSERT_TRUE(s.expect(short_code_prompt));
    s.line("10");
    ASSERT_TRUE(s.expect(short_name_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    s.send("Par"); // in the terminal's line editing, never read by the program
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());

    ASSERT_TRUE(s.expect(short_name_prompt)) << "the prompt was not shown again";
    ASSERT_TRUE(s.wait_line_mode());
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_bytes(oracle::encode_all({{10, "Novo", "111.444.777-35", 1500, "01/01/2000"}}),
                           read_file(dir.file("clientes.txt"))));
}

// Each key wait of a run: how the operator gets there, what the screen shows
// again once the run is continued there, and how the operator goes on to the
// end of the run. The terminal must show exactly the operator's transcript:
// the redrawing once, and no other byte changed before or after it.
struct KeyWait {
    const char *name;
    bool first_run; // no register yet: the run starts at the no-file message
    std::function<void(Operator &)> reach;
    std::string shown_again; // before crlf
    std::function<void(Operator &)> go_on;
};

void PrintTo(const KeyWait &w, std::ostream *os) {
    *os << w.name;
}

void to_the_end(Operator &op) {
    end_with_option_6(op);
}

const KeyWait key_waits[] = {
    {"Menu", false, [](Operator &) {}, main_menu(), to_the_end},
    {"InvalidOption", false,
     [](Operator &op) {
         op.presses('9');
         ASSERT_TRUE(op.sees(invalid_option));
     },
     main_menu() + std::string(invalid_option),
     [](Operator &op) {
         op.presses('1'); // discarded, as at any showing of the message
         ASSERT_TRUE(op.sees(main_menu()));
         end_with_option_6(op);
     }},
    {"PausePrompt", false,
     [](Operator &op) {
         op.presses('5');
         ASSERT_TRUE(op.sees(std::string(clear_screen) + report_title + std::string(pause_prompt)));
     },
     "Precione uma tecla para continuar\t",
     [](Operator &op) {
         ASSERT_NO_FATAL_FAILURE(back_to_menu(op));
         end_with_option_6(op);
     }},
    {"LetterPrompt", false,
     [](Operator &op) {
         op.presses('4');
         ASSERT_TRUE(op.sees(std::string(clear_screen) + letter_prompt));
     },
     "Tecle a primeira letra\t",
     [](Operator &op) {
         op.presses('z');
         ASSERT_TRUE(op.sees("z" + std::string(pause_prompt)));
         ASSERT_NO_FATAL_FAILURE(back_to_menu(op));
         end_with_option_6(op);
     }},
    {"LastKeyAfterTheSave", false,
     [](Operator &op) {
         op.presses('6');
         ASSERT_TRUE(op.sees(std::string(clear_screen) + end_banner + std::string(pause_prompt)));
         op.presses('x');
         ASSERT_TRUE(op.sees(saved_message));
     },
     "Arquivo cadastrado", [](Operator &op) { op.presses('x'); }},
    {"NoFileMessage", true, [](Operator &op) { ASSERT_TRUE(op.sees(no_file_message)); },
     "ATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO",
     [](Operator &op) {
         op.presses('x');
         ASSERT_TRUE(op.sees(main_menu()));
         end_with_option_6(op);
     }},
};

class SuspendAtAKeyWait : public ::testing::TestWithParam<KeyWait> {};

TEST_P(SuspendAtAKeyWait, ItsScreenIsShownAgainAndNothingElseChanges) {
    const KeyWait &w = GetParam();
    ScratchDir dir;
    if (!w.first_run) {
        write_file(dir.file("clientes.txt"), "");
    }
    ShellRun run(dir.path());
    Operator op(run.session());
    if (!w.first_run) {
        ASSERT_TRUE(op.sees(main_menu()));
    }
    ASSERT_NO_FATAL_FAILURE(w.reach(op));
    ASSERT_TRUE(run.session().wait_key_mode());
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());

    ASSERT_TRUE(op.sees(w.shown_again)) << "the screen was not shown again";
    ASSERT_TRUE(run.session().wait_key_mode());
    ASSERT_NO_FATAL_FAILURE(w.go_on(op));
    EXPECT_EQ(run.session().wait_exit(), exited(0));
    EXPECT_EQ(run.session().output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(EachOne, SuspendAtAKeyWait, ::testing::ValuesIn(key_waits),
                         [](const auto &info) { return std::string(info.param.name); });

// A stop at the menu draws it again once, and leaves nothing behind for the
// next line prompt to show a second time.
TEST(SuspendAtAKeyPrompt, NextLinePromptIsShownOnce) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    ASSERT_TRUE(s.wait_key_mode());
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());
    ASSERT_TRUE(s.expect(crlf(main_menu())));
    ASSERT_TRUE(s.wait_key_mode());

    s.send("1");
    ASSERT_TRUE(s.expect(short_code_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    std::this_thread::sleep_for(100ms);
    s.pump();
    EXPECT_EQ(occurrences(s.output(), short_code_prompt), 1u) << s.output();
    s.line("10");
    ASSERT_TRUE(s.expect(short_name_prompt));
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
}

} // namespace
