// A register copied from elsewhere may hold control bytes in its texts (the
// CPF and date checks never look at the separators), and a terminal's line
// editing sends escape sequences: no stored byte may drive the operator's
// terminal, and no editing key may end up in a stored text.
#include "fault_support.h"
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;
using namespace faults;

// Adjacent literals keep a hex escape from running into the text after it.
const std::vector<oracle::Record> &hostile_register() {
    static const std::vector<oracle::Record> r = oracle::insertion_order({
        {1, "A\x1B]0;x\aTitulo", "111.444.777-35", 10, "01/01/2000"}, // retitles the window
        {2, "A\x1B[2JLimpa",
         "111\x1B"
         "444\x9B"
         "777\a"
         "35",
         20,
         "15\x9B"
         "03\x1B"
         "1980"},
        {3,
         "A\xC2\x9B"
         "31mC1",
         "529.982.247-25", 30, "02/02/2002"}, // U+009B, the C1 CSI
        {4,
         "A\x9B"
         "2JSolto",
         "123.456.789-09", 40, "03/03/2003"},                      // a lone 0x9B byte
        {5, "Ad\xE3o Latino", "111.444.777-35", 50, "05/05/2005"}, // Latin-1
        // Letters whose second byte lies in 0x80-0x9F: Ô, É, Ç.
        {6,
         "ANT\xC3\x94NIO \xC3\x89"
         "DSON",
         "111\xC3\x89"
         "444\xC3\x87"
         "777",
         60,
         "1\xC3\x89"
         "1\xC3\x87"
         "2000"},
    });
    return r;
}

// How each record shows in the report, in list order.
const std::string report_lines =
    "\n 2, A\\x1B[2JLimpa, 111\\x1B444\\x9B777\\x0735, 20, 15\\x9B03\\x1B1980"
    "\n 1, A\\x1B]0;x\\x07Titulo, 111.444.777-35, 10, 01/01/2000"
    "\n 5, Ad\xE3o Latino, 111.444.777-35, 50, 05/05/2005"
    "\n 6, ANT\xC3\x94NIO \xC3\x89"
    "DSON, 111\xC3\x89"
    "444\xC3\x87"
    "777, 60, 1\xC3\x89"
    "1\xC3\x87"
    "2000"
    "\n 4, A\\x9B2JSolto, 123.456.789-09, 40, 03/03/2003"
    "\n 3, A\\xC2\\x9B31mC1, 529.982.247-25, 30, 02/02/2002";

class StoredControls : public SessionTest {};

TEST_F(StoredControls, QueryListingAndReportShowThemEscaped) {
    const std::string file = oracle::encode_all(hostile_register());
    ASSERT_NO_FATAL_FAILURE(start(file));
    report(op(), report_lines);

    query_code(op(), "2",
               "\nCodigo\t2\tA\\x1B[2JLimpa\nCPF\t111\\x1B444\\x9B777\\x0735"
               "\nD. N.\t15\\x9B03\\x1B1980\nRenda\t20");
    query_code(op(), "6",
               "\nCodigo\t6\tANT\xC3\x94NIO \xC3\x89"
               "DSON\nCPF\t111\xC3\x89"
               "444\xC3\x87"
               "777"
               "\nD. N.\t1\xC3\x89"
               "1\xC3\x87"
               "2000\nRenda\t60");

    op().presses('4');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + letter_prompt));
    op().presses('a');
    ASSERT_TRUE(op().sees("a"
                          "\nNome:  A\\x1B[2JLimpa\tCPF: 111\\x1B444\\x9B777\\x0735"
                          "\nNome:  A\\x1B]0;x\\x07Titulo\tCPF: 111.444.777-35"
                          "\nNome:  Ad\xE3o Latino\tCPF: 111.444.777-35"
                          "\nNome:  ANT\xC3\x94NIO \xC3\x89"
                          "DSON\tCPF: 111\xC3\x89"
                          "444\xC3\x87"
                          "777"
                          "\nNome:  A\\x9B2JSolto\tCPF: 123.456.789-09"
                          "\nNome:  A\\xC2\\x9B31mC1\tCPF: 529.982.247-25" +
                          std::string(pause_prompt)));
    ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));

    EXPECT_TRUE(same_bytes(file, finish()));
}

// An arrow key, Home or End typed at a line prompt of the inclusion: the
// terminal's line mode hands its escape sequence to the program with the
// line, and the program drops it. The terminal echoes it as ^[[D, so this
// run is followed prompt by prompt, not by transcript.
TEST(EditingKeys, ArrowKeysNeverReachAStoredText) {
    ScratchDir dir;
    TerminalSession s(dir.path());
    ASSERT_TRUE(s.expect(crlf(no_file_message)));
    s.key('x');
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    s.key('1');
    ASSERT_TRUE(s.expect(crlf(code_prompt)));
    s.line("2\x1b[D"
           "0");
    ASSERT_TRUE(s.expect(crlf(name_prompt)));
    s.line("Ana\x1b[D\x1b[D"
           "Bia\x1bOH");
    ASSERT_TRUE(s.expect(crlf(cpf_prompt)));
    s.line("111.444.777\x1b[C-35");
    ASSERT_TRUE(s.expect(crlf(income_prompt)));
    s.line("1\x1b[1;5D"
           "5");
    ASSERT_TRUE(s.expect(crlf(date_prompt)));
    s.line("01/01\x1b[A/2000");
    ASSERT_TRUE(s.expect(client_registered));
    s.key('x');
    ASSERT_TRUE(s.expect(crlf(menu_end)));
    ASSERT_TRUE(save_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_bytes(oracle::encode({20, "AnaBia", "111.444.777-35", 15, "01/01/2000"}),
                           read_file(dir.file("clientes.txt"))));
}

// Which bytes of a typed name line are kept, through pipes: only the two
// forms editing keys send are dropped, and the name's room counts what is
// kept.
TEST(EditingKeys, OnlyTheirSequencesAreDroppedFromALine) {
    struct Case {
        const char *nome;
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"arrows_with_parameters",
         "Ana\x1b[D\x1b[1;5C"
         "Bia",
         "AnaBia"},
        {"home_and_end", "\x1bOHAna\x1bOF", "Ana"},
        {"bracketed_paste", "\x1b[200~Ana\x1b[201~", "Ana"},
        {"escape_before_another_byte", "Ana\x1bx", "Ana\x1bx"},
        {"lone_escape_at_the_end", "Ana\x1b", "Ana\x1b"},
        {"cut_short_by_the_line_end", "Ana\x1b[12", "Ana"},
        {"malformed_sequence_ends_at_its_odd_byte", "Ana\x1b[1\xC3\xA9", "Ana\xC3\xA9"},
        {"room_counts_what_is_kept", "ABCDEFGHIJKLMN\x1b[D\x1b[DOPQRSTUVWXYZabcdef",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), "");
        const PipedRun run =
            run_piped(dir.path(), "17\n" + c.typed + "\n111.444.777-35\n10\n01/01/2000\n", {}, 10s);
        EXPECT_EQ(run.exit, exited(0));
        EXPECT_TRUE(same_bytes(oracle::encode({7, c.stored, "111.444.777-35", 10, "01/01/2000"}),
                               read_file(dir.file("clientes.txt"))));
    }
}

} // namespace
