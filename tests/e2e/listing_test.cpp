// Loading the client file (unsorted, damaged, names in case variants) and the
// two walks over the list: the name listing and the general report.
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

// Runs the program on prepared client files and checks both the screen text and the bytes saved at
// the end. A test hands file bytes to start, works the menu through op, and takes the saved bytes
// from finish, which therefore comes last. The loading test opens a new session per case, while
// the listing test puts its cases through one session.
class Loading : public SessionTest {};
class Listing : public SessionTest {};

TEST_F(Loading, FileIsLoadedInNameOrderAndSavedSoWhateverItHeld) {
    // Loading keeps 29 bytes of this name: the report and the saved image both end at 'c', and the
    // final 'd' is dropped. The same case cuts the CPF to 14 bytes and the date to 10.
    const std::string full_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"; // 30 bytes, no terminator
    struct Case {
        const char *nome;
        std::string file_bytes;
        std::string lines; // of the report
        std::string saved;
    };
    // The 100-byte case is one 72-byte image plus 28 bytes of 0xff; the incomplete tail must
    // neither show as a client nor return in the saved file. In the case of equal names, codes 1,
    // 3 and 4 match without regard to case, so they keep file order and come before Bob, code 2.
    const Case cases[] = {
        {"fora de ordem",
         oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"}) +
             oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
             oracle::encode({2, "Andre", "11144477735", 0.125, "29/02/2000"}),
         "\n 1, ana, 123.456.789-09, 1500.5, 15/03/1980"
         "\n 2, Andre, 11144477735, 0.125, 29/02/2000"
         "\n 3, Bruno, 111.444.777-35, 2000, 01/02/1990",
         oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
             oracle::encode({2, "Andre", "11144477735", 0.125, "29/02/2000"}) +
             oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"})},
        {"100 bytes: uma imagem e o resto de outra",
         oracle::encode({7, "Ana", "111.444.777-35", 10, "01/01/2001"}) + std::string(28, '\xff'),
         "\n 7, Ana, 111.444.777-35, 10, 01/01/2001",
         oracle::encode({7, "Ana", "111.444.777-35", 10, "01/01/2001"})},
        {"textos sem terminador",
         oracle::encode({-5, full_name, "111.444.777-35X", 1234567, "15/03/1980Z"}),
         "\n -5, ABCDEFGHIJKLMNOPQRSTUVWXYZabc, 111.444.777-35, 1.23457e+06, 15/03/1980",
         oracle::encode({-5, full_name.substr(0, 29), "111.444.777-35", 1234567, "15/03/1980"})},
        {"nomes iguais sem olhar a caixa ficam na ordem do arquivo",
         oracle::encode({1, "ana", "1", 1, "a"}) + oracle::encode({2, "Bob", "2", 2, "b"}) +
             oracle::encode({3, "ANA", "3", 3, "c"}) + oracle::encode({4, "Ana", "4", 4, "d"}),
         "\n 1, ana, 1, 1, a\n 3, ANA, 3, 3, c\n 4, Ana, 4, 4, d\n 2, Bob, 2, 2, b",
         oracle::encode({1, "ana", "1", 1, "a"}) + oracle::encode({3, "ANA", "3", 3, "c"}) +
             oracle::encode({4, "Ana", "4", 4, "d"}) + oracle::encode({2, "Bob", "2", 2, "b"})},
        {"arquivo vazio", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // A fatal failure inside a helper leaves just that helper; the wrapper ends the test as
        // well, so the later steps don't run without a started session.
        ASSERT_NO_FATAL_FAILURE(start(c.file_bytes));
        report(op(), c.lines);
        EXPECT_EQ(finish(), c.saved);
    }
}

TEST_F(Listing, NameListingAndReport) {
    // The first byte places the names that begin with no ASCII letter: the empty name, then the
    // space, then '9', then the letters. The byte 0xc3 comes last, which holds only if bytes
    // compare as unsigned.
    const std::string file_bytes = oracle::encode({3, "Bruno", "333", 3, "03/03/2003"}) +
                                   oracle::encode({1, "ana", "111", 1, "01/01/2001"}) +
                                   oracle::encode({9, "\xc3\x89lio", "999", 9, "09/09/2009"}) +
                                   oracle::encode({2, "Andre", "222", 2, "02/02/2002"}) +
                                   oracle::encode({-4, "9x", "444", 4, "04/04/2004"}) +
                                   oracle::encode({5, " Zed", "555", 5, "05/05/2005"}) +
                                   oracle::encode({0, "", "000", 0.5, ""});
    ASSERT_NO_FATAL_FAILURE(start(file_bytes));

    struct Case {
        const char *nome;
        std::string keys; // keys before the letter, each one shown
        char letter;
        std::string lines;
    };
    const std::string a_lines = "\nNome:  ana\tCPF: 111\nNome:  Andre\tCPF: 222";
    const Case cases[] = {
        {"a, depois de teclas que nao sao letras", "5 ,\n", 'a', a_lines},
        {"A", "", 'A', a_lines},
        {"b", "", 'b', "\nNome:  Bruno\tCPF: 333"},
        {"z: nada", "", 'z', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        op().presses('4');
        ASSERT_TRUE(op().sees(std::string(clear_screen) + letter_prompt));
        for (char pressed : c.keys) {
            // Enter goes out as a carriage return but is awaited on screen as a newline, so the
            // key sent and the text expected differ here.
            op().presses(pressed == '\n' ? '\r' : pressed);
            ASSERT_TRUE(op().sees(std::string(1, pressed) + letter_prompt));
        }
        op().presses(c.letter);
        ASSERT_TRUE(op().sees(std::string(1, c.letter) + c.lines + std::string(pause_prompt)));
        ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));
    }
    // Every client in name order: names that begin with no letter too.
    report(op(), "\n 0, , 000, 0.5, "
                 "\n 5,  Zed, 555, 5, 05/05/2005"
                 "\n -4, 9x, 444, 4, 04/04/2004"
                 "\n 1, ana, 111, 1, 01/01/2001"
                 "\n 2, Andre, 222, 2, 02/02/2002"
                 "\n 3, Bruno, 333, 3, 03/03/2003"
                 "\n 9, \xc3\x89lio, 999, 9, 09/09/2009");
    // Neither walk may change the list, so the saved bytes must equal the loaded records put
    // through the oracle's insertion order.
    EXPECT_EQ(finish(),
              oracle::encode_all(oracle::insertion_order(oracle::decode_file(file_bytes))));
}

} // namespace
