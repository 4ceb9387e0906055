// A console that ends, hangs up, sends signals, stops and continues, or
// types what no operator means: the run ends in order with the register
// saved as the operator left it, or goes on as if nothing happened.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// Three clients, codes 1 to 3, the former file out of name order.
std::vector<oracle::Record> three_clients() {
    return {{1, "Carla", "111.444.777-35", 100, "01/01/1990"},
            {2, "ana", "123.456.789-09", 200, "02/02/1980"},
            {3, "Bruno", "111.444.777-35", 300, "03/03/1970"}};
}

const oracle::Record typed_new_client{10, "Novo", "111.444.777-35", 1500, "01/01/2000"};

// Through pipes a key is one byte and a line ends at "\n".
const std::string whole_inclusion = "110\nNovo\n111.444.777-35\n1500\n01/01/2000\n";

struct SessionPoint {
    const char *nome;
    std::string typed_input; // brings the run to the prompt
    bool included;           // the client typed above is in the list there
    bool removed_1;          // code 1 was removed
};

// The parameters as the test list and failures show them: by name and what
// was typed, never the raw bytes of the struct.
void PrintTo(const SessionPoint &p, std::ostream *os) {
    *os << p.nome << ", typed " << testing::PrintToString(p.typed_input);
}

const std::vector<SessionPoint> &points() {
    static const std::vector<SessionPoint> p = {
        {"menu", "", false, false},
        {"invalid_option_key", "9", false, false},
        {"pause", "5", false, false},
        {"inclusion_code", "1", false, false},
        {"inclusion_name", "110\n", false, false},
        {"inclusion_cpf", "110\nNovo\n", false, false},
        {"inclusion_income", "110\nNovo\n111.444.777-35\n", false, false},
        {"inclusion_date", "110\nNovo\n111.444.777-35\n1500\n", false, false},
        {"pause_after_inclusion", whole_inclusion, true, false},
        {"query_code", "2", false, false},
        {"removal_code", "3", false, false},
        {"pause_after_removal", "31\n", false, true},
        {"listing_letter", "4", false, false},
        {"pause_after_end", "6", false, false},
        {"key_after_save", "6 ", false, false},
    };
    return p;
}

std::string expected_register(const SessionPoint &p) {
    std::vector<oracle::Record> list = three_clients();
    std::erase_if(list, [&](const oracle::Record &r) { return p.removed_1 && r.codigo == 1; });
    if (p.included) {
        list.push_back(typed_new_client);
    }
    return oracle::encode_all(oracle::insertion_order(list));
}

class EndOfInput : public ::testing::TestWithParam<SessionPoint> {};

TEST_P(EndOfInput, SavesTheListAsItStands) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(three_clients()));
    const PipedRun run = run_piped(dir.path(), GetParam().typed_input, {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_EQ(run.output.find(saved_text), run.output.size() - saved_text.size()) << "saved twice";
    EXPECT_TRUE(same_bytes(expected_register(GetParam()), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtEveryPrompt, EndOfInput, ::testing::ValuesIn(points()),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(EndOfInputAtStart, NoFileMessageThenAnEmptyRegister) {
    ScratchDir dir;
    const PipedRun run = run_piped(dir.path(), "", {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output, no_file_text + saved_text);
    EXPECT_EQ(read_file(dir.file("clientes.txt")), "");
}

// What no operator means to type: each followed by a line end, then input
// ends. None of them holds a menu digit outside an escape sequence.
struct Garbage {
    const char *nome;
    std::string bytes;
};

void PrintTo(const Garbage &g, std::ostream *os) {
    *os << g.nome << " (" << g.bytes.size() << " bytes)";
}

const std::vector<Garbage> &garbage_inputs() {
    static const std::vector<Garbage> l = {
        {"line_of_10KB", std::string(10 * 1024, 'x')},
        {"nul_bytes", std::string("\0\0a\0\0", 5)},
        {"invalid_utf8", "\xC3\x28\xE2\x82\xF0\x9F\x92\xFF\xFE\x80\xBF"},
        {"escape_sequences", "\x1b[A\x1b[1;5D\x1bOP\x1b[15~\x1b[200~\x1b\x1b["},
        {"control_bytes", "\x01\x02\x03\x04\x07\x08\x7f\r\x0b\x0c\x1a\x1c"},
    };
    return l;
}

class HostileInput : public ::testing::TestWithParam<std::tuple<SessionPoint, Garbage>> {};

TEST_P(HostileInput, ChangesNothingTheOperatorDidNotDo) {
    const auto &[point, l] = GetParam();
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(three_clients()));
    const PipedRun run = run_piped(dir.path(), point.typed_input + l.bytes + "\n", {}, 20s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_TRUE(same_bytes(expected_register(point), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtEveryPrompt, HostileInput,
                         ::testing::Combine(::testing::ValuesIn(points()),
                                            ::testing::ValuesIn(garbage_inputs())),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).nome) + "_" +
                                    std::get<1>(info.param).nome;
                         });

// On a terminal: the menu drawn and its key awaited.
bool wait_for_menu(TerminalSession &s) {
    return s.expect(crlf(menu_end)) && s.wait_key_mode();
}

// From a pause prompt back to the menu, then option 6 and its two keys.
bool leave_by_option_6(TerminalSession &s) {
    s.key(' ');
    return save_and_leave(s);
}

// On a terminal: the same bytes at the menu, the pause and a line prompt
// (control bytes that are signal keys left out: they are tested as signals).
TEST(HostileInputOnATerminal, MenuPauseAndLinePromptSurvive) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(three_clients()));
    TerminalSession s(dir.path());
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    for (std::string_view bytes :
         {std::string_view("\x1b[A"), std::string_view("\x1b[1;5D"), std::string_view("\xE2\x82"),
          std::string_view("\xFF"), std::string_view("\x00", 1), std::string_view("\x7f"),
          std::string_view("\x01")}) {
        s.wait_key_mode();
        s.send(bytes);
        ASSERT_TRUE(s.expect("Pressione uma tecla para continuar\t"));
        s.key('x');
        ASSERT_TRUE(s.expect(crlf(menu_end)));
    }
    s.key('2');
    ASSERT_TRUE(s.expect("CODIGO:\t"));
    s.wait_line_mode();
    s.send(std::string(3000, '9') + "\x1b[A\xff");
    s.send("\r");
    ASSERT_TRUE(s.expect("Codigo nao existe"));
    ASSERT_TRUE(leave_by_option_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_mode(s.mode(), initial_mode_of_pty()));
    EXPECT_EQ(read_file(dir.file("clientes.txt")),
              oracle::encode_all(oracle::insertion_order(three_clients())));
}

// Where a signal or a hang-up finds the run.
enum class Moment { menu, line_prompt, save };

// Brings a run on a terminal to `m`; for the save, the large register.
void leads_to(TerminalSession &s, const std::string &dir, Moment m) {
    switch (m) {
    case Moment::menu:
        ASSERT_TRUE(wait_for_menu(s));
        break;
    case Moment::line_prompt:
        ASSERT_TRUE(s.expect(crlf(menu_end)));
        s.key('1');
        ASSERT_TRUE(s.expect("codigo do cliente\t"));
        s.line("10");
        ASSERT_TRUE(s.expect("Nome do cliente\t"));
        ASSERT_TRUE(s.wait_line_mode());
        break;
    case Moment::save:
        ASSERT_TRUE(start_saving(s, dir));
        break;
    }
}

BeforeAndAfter register_for(Moment m) {
    return m == Moment::save ? large_register() : unsorted_and_saved(three_clients());
}

const char *name_of(Moment m) {
    return m == Moment::menu ? "menu" : m == Moment::line_prompt ? "line_prompt" : "save";
}

void PrintTo(Moment m, std::ostream *os) {
    *os << name_of(m);
}

class EndingSignal : public ::testing::TestWithParam<std::tuple<int, Moment>> {};

TEST_P(EndingSignal, SavesOnceThenEndsByTheSignal) {
    const auto [sig_number, m] = GetParam();
    const BeforeAndAfter registers = register_for(m);
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), registers.former);
    TerminalSession s(dir.path(), prepared(no_core));
    leads_to(s, dir.path(), m);
    kill(s.pid(), sig_number);
    EXPECT_EQ(s.wait_exit(60s), killed_by(sig_number));
    EXPECT_TRUE(same_bytes(registers.saved, read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    EXPECT_TRUE(same_mode(s.mode(), initial_mode_of_pty()));
    const std::string outcome = s.output();
    EXPECT_EQ(outcome.find("Arquivo cadastrado"), outcome.rfind("Arquivo cadastrado"));
}

INSTANTIATE_TEST_SUITE_P(AtAPromptAndDuringASave, EndingSignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                                            ::testing::Values(Moment::menu, Moment::line_prompt,
                                                              Moment::save)),
                         [](const auto &info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) + "_" +
                                    name_of(std::get<1>(info.param));
                         });

class HangUp : public ::testing::TestWithParam<Moment> {};

TEST_P(HangUp, SavesTheListAndEnds) {
    const Moment m = GetParam();
    const BeforeAndAfter registers = register_for(m);
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), registers.former);
    TerminalSession s(dir.path(), prepared(no_core));
    leads_to(s, dir.path(), m);
    s.hang_up();
    const Exit end_banner = s.wait_exit(60s);
    // The kernel sends SIGHUP to the terminal's session when its master closes.
    EXPECT_TRUE(end_banner == killed_by(SIGHUP) || end_banner == exited(0)) << end_banner;
    EXPECT_TRUE(same_bytes(registers.saved, read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtAPromptAndDuringASave, HangUp,
                         ::testing::Values(Moment::menu, Moment::line_prompt, Moment::save),
                         [](const auto &info) { return std::string(name_of(info.param)); });

TEST(StopAndContinue, TerminalModeIsRestoredWhileStoppedAndKeysWorkAfter) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(three_clients()));
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(wait_for_menu(s));
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());
    ASSERT_TRUE(s.wait_key_mode());
    s.send("5");
    ASSERT_TRUE(s.expect("RELATORIO GERAL:"));
    ASSERT_TRUE(leave_by_option_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_mode(s.mode(), initial_mode_of_pty()));
}

// Started straight on a terminal with no job-control parent, the process
// group is orphaned and the kernel does not stop it: the program must still
// be waiting for a key, in single-key mode.
TEST(StopAndContinue, SuspendThatCannotStopLeavesSingleKeyMode) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(three_clients()));
    TerminalSession s(dir.path());
    ASSERT_TRUE(wait_for_menu(s));
    kill(s.pid(), SIGTSTP);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.mode().c_lflag & ICANON, 0u);
    s.key('5');
    ASSERT_TRUE(s.expect("RELATORIO GERAL:"));
    ASSERT_TRUE(leave_by_option_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
}

} // namespace
