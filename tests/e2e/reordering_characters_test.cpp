// A name may hold characters that reorder or hide text on a screen: a
// right-to-left override (U+202E) shows everything after it on the line
// backwards, so a report line could show another CPF and income than the
// ones stored. The query, the name listing and the report show each byte of
// such a character as \xHH, as they show control bytes, and the register
// keeps them as they are.
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

class ReorderingCharacters : public SessionTest {};

// Adjacent literals keep a hex escape from running into the text after it.
const std::vector<oracle::Record> &reordering_register() {
    static const std::vector<oracle::Record> r = oracle::insertion_order({
        {1,
         "Ana \xE2\x80\xAE"
         "53-777.444.111",
         "111.444.777-35", 10, "01/01/2000"}, // U+202E
        {2,
         "Ana\xE2\x80\x8B"
         "Souza",
         "\xE2\x81\xA6"
         "11144477735",
         20, "02/02/2002"}, // U+200B, U+2066
        {3,
         "A\xEF\xBB\xBF"
         "Bia Zanetti",
         "123.456.789-09", 30,
         "3/3\xD8\x9C"
         "2003"}, // U+FEFF, U+061C
        // Letters beside them that stay as they are: U+2019, U+00C9, U+2010.
        {4, "Ab D\xE2\x80\x99\xC3\x89lia\xE2\x80\x90", "390.533.447-05", 40, "04/04/2004"},
    });
    return r;
}

// How each record shows in the report, in list order.
const std::string report_lines =
    "\n 4, Ab D\xE2\x80\x99\xC3\x89lia\xE2\x80\x90, 390.533.447-05, 40, 04/04/2004"
    "\n 1, Ana \\xE2\\x80\\xAE53-777.444.111, 111.444.777-35, 10, 01/01/2000"
    "\n 2, Ana\\xE2\\x80\\x8BSouza, \\xE2\\x81\\xA611144477735, 20, 02/02/2002"
    "\n 3, A\\xEF\\xBB\\xBFBia Zanetti, 123.456.789-09, 30, 3/3\\xD8\\x9C2003";

TEST_F(ReorderingCharacters, QueryListingAndReportShowThemEscaped) {
    const std::string file = oracle::encode_all(reordering_register());
    ASSERT_NO_FATAL_FAILURE(start(file));
    report(op(), report_lines);

    query_code(op(), "1",
               "\nCodigo\t1\tAna \\xE2\\x80\\xAE53-777.444.111\nCPF\t111.444.777-35"
               "\nD. N.\t01/01/2000\nRenda\t10");
    query_code(op(), "3",
               "\nCodigo\t3\tA\\xEF\\xBB\\xBFBia Zanetti\nCPF\t123.456.789-09"
               "\nD. N.\t3/3\\xD8\\x9C2003\nRenda\t30");

    op().presses('4');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + letter_prompt));
    op().presses('a');
    ASSERT_TRUE(op().sees("a"
                          "\nNome:  Ab D\xE2\x80\x99\xC3\x89lia\xE2\x80\x90\tCPF: 390.533.447-05"
                          "\nNome:  Ana \\xE2\\x80\\xAE53-777.444.111\tCPF: 111.444.777-35"
                          "\nNome:  Ana\\xE2\\x80\\x8BSouza\tCPF: \\xE2\\x81\\xA611144477735"
                          "\nNome:  A\\xEF\\xBB\\xBFBia Zanetti\tCPF: 123.456.789-09" +
                          std::string(pause_prompt)));
    ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));

    EXPECT_EQ(finish(), file); // stored as they were
}

} // namespace
