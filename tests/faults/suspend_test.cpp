// Ctrl-Z and fg under a job-control parent: a line prompt is shown again
// once the run is continued, because the shell wrote over the screen while
// it was stopped; a stop at a single-key prompt redraws nothing later on.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace e2e;
using namespace faults;

const std::string name_prompt = "Digite o Nome do cliente\t";
const std::string code_prompt = "Digite o codigo do cliente\t";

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
    ASSERT_TRUE(s.expect(code_prompt));
    s.line("10");
    ASSERT_TRUE(s.expect(name_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    s.send("Par"); // in the terminal's line editing, never read by the program
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());

    ASSERT_TRUE(s.expect(name_prompt)) << "the prompt was not shown again";
    ASSERT_TRUE(s.wait_line_mode());
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_bytes(oracle::encode_all({{10, "Novo", "111.444.777-35", 1500, "01/01/2000"}}),
                           read_file(dir.file("clientes.txt"))));
}

TEST(SuspendAtAKeyPrompt, NextLinePromptIsShownOnce) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    ASSERT_TRUE(s.wait_key_mode());
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());
    ASSERT_TRUE(s.wait_key_mode());

    s.send("1");
    ASSERT_TRUE(s.expect(code_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    std::this_thread::sleep_for(100ms);
    s.pump();
    EXPECT_EQ(occurrences(s.output(), code_prompt), 1u) << s.output();
    s.line("10");
    ASSERT_TRUE(s.expect(name_prompt));
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
}

} // namespace
