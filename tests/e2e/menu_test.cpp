// The menu, the pause prompt, the end of a run by option 6, by the end of
// input and by a signal, and the terminal left as it was found.
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace e2e;

// Drives the program from its menu to its exit, on a pseudo-terminal and through pipes, and checks
// the output, the exit status, the saved file and the terminal mode. On a terminal, a test waits
// until the program is reading before it sends a signal or looks at the file, since the two
// processes run side by side. Comparing the whole output with the operator's transcript then
// exposes any text that no step expected.
class Menu : public SessionTest {};

// The file order is 3, 1, 2 and the name order 1, 2, 3, so a file that was saved can be told from
// one left untouched.
std::string three_clients() {
    return oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"}) +
           oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
           oracle::encode({2, "Andre", "111.444.777-35", 0.125, "29/02/2000"});
}

std::string three_clients_in_order() {
    return oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
           oracle::encode({2, "Andre", "111.444.777-35", 0.125, "29/02/2000"}) +
           oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"});
}

std::string three_clients_report() {
    return report_title + "\n 1, ana, 123.456.789-09, 1500.5, 15/03/1980"
                          "\n 2, Andre, 111.444.777-35, 0.125, 29/02/2000"
                          "\n 3, Bruno, 111.444.777-35, 2000, 01/02/1990";
}

TEST_F(Menu, InvalidKeysShowTheMessageAndTheNextKeyRedrawsTheMenu) {
    struct Case {
        const char *nome;
        std::string pressed; // sent in one write
        char next_key;       // the key that follows the message, discarded
    };
    // The last two cases send several bytes for one key and expect one message. If the up arrow
    // were read byte by byte, '[' would already dismiss the message and 'A' would bring up a
    // second one.
    const Case cases[] = {
        {"zero", "0", 'x'},
        {"sete", "7", '1'}, // a valid digit after the message chooses nothing
        {"letra", "a", '6'},
        {"Enter", "\r", ' '},
        {"Esc", "\x1b", '2'},
        {"seta para cima", "\x1b[A", '3'},
        {"letra de dois bytes", "\xc3\xa9", '4'},
    };
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(session().wait_key_mode());
        // One write delivers the bytes of an arrow or an accented letter together, as a real key
        // press would.
        session().send(c.pressed);
        ASSERT_TRUE(op().sees(invalid_option));
        op().presses(c.next_key);
        ASSERT_TRUE(op().sees(main_menu()));
    }
    // Nothing else in the transcript: no echo of any key, no pause prompt
    // after a message.
    finish(' ');
}

TEST_F(Menu, DigitAtThePausePromptChoosesNothing) {
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    op().presses('5');
    // The list is empty, so the pause prompt follows the report title with no client line between
    // them.
    ASSERT_TRUE(op().sees(std::string(clear_screen) + report_title + std::string(pause_prompt)));
    op().presses('3');
    ASSERT_TRUE(op().sees(main_menu()));
    op().presses('4');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + letter_prompt));
    op().presses('z');
    ASSERT_TRUE(op().sees("z" + std::string(pause_prompt)));
    ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));
    finish('6');
}

TEST_F(Menu, OptionSixSavesAfterTheFirstKeyAndEndsAfterTheSecond) {
    ASSERT_NO_FATAL_FAILURE(start(three_clients()));
    op().presses('6');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + end_banner + std::string(pause_prompt)));
    // Once the program waits for a key it has finished its earlier work, so the file read next
    // shows that nothing was saved before the first key.
    ASSERT_TRUE(session().wait_key_mode());
    EXPECT_EQ(read_file(dir().file("clientes.txt")), three_clients());
    op().presses('\r');
    ASSERT_TRUE(op().sees(saved_message));
    // Saved, and still waiting for the last key.
    ASSERT_TRUE(session().wait_key_mode());
    EXPECT_EQ(read_file(dir().file("clientes.txt")), three_clients_in_order());
    op().presses('\r');
    EXPECT_EQ(session().wait_exit(), exited(0));
    EXPECT_EQ(session().output(), op().transcript());
    // Saving must leave no other file, such as a temporary one, beside the client file.
    EXPECT_EQ(list_dir(dir().path()), std::vector<std::string>{"clientes.txt"});
}

// A signal at the menu ends the run as option 6 would, without waiting for
// keys: the list saved once, then the process ends by that same signal.
class SignalAtTheMenu : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtTheMenu, SavesOnceAndEndsByTheSignal) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), three_clients());
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    // The signal has to arrive while the program is blocked on the menu key, not while it is still
    // starting.
    ASSERT_TRUE(s.wait_key_mode());
    kill(s.pid(), GetParam());
    EXPECT_EQ(s.wait_exit(), killed_by(GetParam()));
    // Taking the message into the transcript lets the next comparison prove a single save: a
    // second message would make the output longer than the transcript.
    op.sees(saved_message);
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), three_clients_in_order());
}

// The suffix of the test name is the signal's abbreviation, TERM or HUP, instead of an index.
INSTANTIATE_TEST_SUITE_P(Menu, SignalAtTheMenu, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// The mode the terminal had before the run: a pseudo-terminal made with
// `mode` and read back, as the kernel keeps it.
termios starting_mode(const termios &mode) {
    int master = -1;
    int slave = -1;
    termios requested = mode;
    if (openpty(&master, &slave, nullptr, &requested, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        // The failure is already recorded, so the test fails whatever is returned; a fatal
        // assertion can't be used in a function that returns a value.
        return mode;
    }
    termios read_back{};
    // On Linux the master side reports the mode of the slave, which is where the program's
    // terminal settings live.
    tcgetattr(master, &read_back);
    close(slave);
    close(master);
    return read_back;
}

// Compares field by field because a termios also holds the line discipline and speeds, which are
// not part of this check.
void expect_same_mode(const termios &before, const termios &after) {
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        EXPECT_EQ(before.c_cc[i], after.c_cc[i]) << "c_cc[" << i << "]";
    }
}

// A mode unlike the program's single-key mode and unlike the default, so
// that restoring any other mode shows.
termios unusual_mode() {
    termios t{};
    int master = -1;
    int slave = -1;
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    tcgetattr(slave, &t);
    close(slave);
    close(master);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | IEXTEN);
    t.c_lflag |= ECHOE | ECHOK;
    // VMIN and VTIME have no effect while input is read by lines, so a program that changes them
    // for single keys and forgets them would go unnoticed without values as unusual as 5 and 3.
    t.c_cc[VMIN] = 5;
    t.c_cc[VTIME] = 3;
    t.c_cc[VERASE] = 0x08;
    return t;
}

TEST_F(Menu, TerminalModeAfterExitIsTheModeBeforeStart) {
    struct Case {
        const char *nome;
        std::function<void(TerminalSession &, Operator &)> end_of_session;
        Exit outcome;
    };
    const Case cases[] = {
        {"opcao 6", [](TerminalSession &, Operator &op) { end_with_option_6(op); }, exited(0)},
        {"SIGTERM durante uma tecla",
         [](TerminalSession &s, Operator &) {
             s.wait_key_mode();
             kill(s.pid(), SIGTERM);
         },
         killed_by(SIGTERM)},
        {"SIGTERM durante uma linha",
         [](TerminalSession &s, Operator &op) {
             open_query(op);
             // Waiting for line mode makes the signal interrupt the reading of the code, where the
             // mode to undo differs from that of the menu.
             s.wait_line_mode();
             kill(s.pid(), SIGTERM);
         },
         killed_by(SIGTERM)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        Options options;
        options.initial_mode = unusual_mode();
        // The expected mode is read back from another pseudo-terminal because the kernel may
        // adjust what was requested.
        const termios before = starting_mode(*options.initial_mode);
        ASSERT_NO_FATAL_FAILURE(start(std::nullopt, options));
        c.end_of_session(session(), op());
        // The exit is awaited first, since the mode is final only when the program has ended.
        EXPECT_EQ(session().wait_exit(), c.outcome);
        expect_same_mode(before, session().mode());
    }
}

TEST(MenuPiped, EndOfInputAtTheMenuSavesTheListAndExitsZero) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), three_clients());
    // The '5' asks for the report and the 'x' answers its pause prompt; the input then ends at the
    // second menu, which must save and exit with status zero.
    const PipedRun run = run_piped(dir.path(), "5x");
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output, menu_text() + three_clients_report() + std::string(pause_prompt) +
                              menu_text() + saved_message);
    EXPECT_EQ(read_file(dir.file("clientes.txt")), three_clients_in_order());
}

TEST(MenuPiped, WholeRunsHoldNoEscapeCodes) {
    struct Case {
        const char *nome;
        bool with_file;
        std::string typed_entry;
        std::string outcome;
        std::string final_file;
    };
    const std::string pause(pause_prompt);
    // Each typed entry must feed every prompt in turn. In "x6xx" the first 'x' answers the
    // missing-file message, '6' chooses the end, and the last two answer the pause and the saved
    // message. In "4a56xx" the '5' is spent on the pause prompt, so no report appears. In "x117"
    // the first '1' is the menu option and 17 is the code.
    const Case cases[] = {
        {"sem arquivo, opcao 6", false, "x6xx",
         std::string(no_file_message) + menu_text() + end_banner + pause + saved_message, ""},
        {"teclas invalidas e listagem", true, "0x9x4a56xx",
         menu_text() + std::string(invalid_option) + menu_text() + std::string(invalid_option) +
             menu_text() + letter_prompt + "a" +
             "\nNome:  ana\tCPF: 123.456.789-09\nNome:  Andre\tCPF: 111.444.777-35" + pause +
             menu_text() + end_banner + pause + saved_message,
         three_clients_in_order()},
        {"inclusao por linhas", false, "x117\nAna Souza\n111.444.777-35\n1500.5\n15/03/1980\nx6xx",
         std::string(no_file_message) + menu_text() + inclusion_title + code_prompt + name_prompt +
             cpf_prompt + income_prompt + date_prompt + client_registered + pause + menu_text() +
             end_banner + pause + saved_message,
         oracle::encode({17, "Ana Souza", "111.444.777-35", 1500.5, "15/03/1980"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        if (c.with_file) {
            write_file(dir.file("clientes.txt"), three_clients());
        }
        const PipedRun run = run_piped(dir.path(), c.typed_entry);
        EXPECT_EQ(run.exit, exited(0));
        EXPECT_EQ(run.output, c.outcome);
        // This holds even if an expected text itself came to contain an escape code, which the
        // equality above would let pass.
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(read_file(dir.file("clientes.txt")), c.final_file);
    }
}

} // namespace
