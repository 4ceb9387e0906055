// The inclusion dialogue on a terminal: its transcript, every rejection of
// its prompts, the codes it takes, names cut to their field, and the new
// client reaching the file.
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace e2e;

class Inclusion : public SessionTest {};

// An entry that a prompt refuses, and what the program answers before the
// prompt comes back.
struct Rejection {
    std::string typed_entry;
    std::string message;
};

// Types each refused entry and sees its message and the prompt again.
void refused(Operator &op, const std::vector<Rejection> &entries, const std::string &prompt) {
    for (const Rejection &r : entries) {
        SCOPED_TRACE(::testing::PrintToString(r.typed_entry));
        op.types(r.typed_entry);
        ASSERT_TRUE(op.sees(r.message + prompt));
    }
}

TEST_F(Inclusion, WholeDialogueThenTheFileLoadsItBack) {
    const std::string report_line = "\n 17, Ana Souza, 111.444.777-35, 1500.5, 15/03/1980";
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(
        include_client(op(), "17", "Ana Souza", "111.444.777-35", "1500.5", "15/03/1980"));
    report(op(), report_line);
    EXPECT_EQ(finish(), oracle::encode({17, "Ana Souza", "111.444.777-35", 1500.5, "15/03/1980"}));
    // On the terminal: each entry's echo, then an empty line, then the next prompt.
    EXPECT_NE(session().output().find("\tINCLUSAO:\r\n\r\n\r\nDigite o codigo do cliente\t17\r\n"
                                      "\r\nDigite o Nome do cliente\tAna Souza\r\n\r\n"),
              std::string::npos);

    // A second run in the same directory loads it back.
    TerminalSession s(dir().path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    report(op, report_line);
    end_session(op, dir().path());
}

TEST_F(Inclusion, EachPromptRefusesWhatItMustAndKeepsWhatWasAccepted) {
    ASSERT_NO_FATAL_FAILURE(
        start(oracle::encode({17, "Zeca", "111.444.777-35", 2000, "01/01/1970"})));
    ASSERT_TRUE(open_inclusion(op()));
    refused(op(),
            {
                {"abc", "Erro"},
                {"A1", "Erro"},
                {"", ""},
                {"0", ""},
                {"-3", ""},
                {"+0", ""},
                {" a1", ""},
                {"2147483648", ""},
                {"4294967313", ""}, // 2^32 + 17: must not wrap into the code 17
                {"17", "\nCodigo jah existe"},
            },
            code_prompt);
    op().types("20");
    ASSERT_TRUE(op().sees(name_prompt));
    op().types("Bia");
    ASSERT_TRUE(op().sees(cpf_prompt));
    refused(op(), {{"123.456.789-00", "\nCPF invalido"}, {"11111111111", "\nCPF invalido"}},
            cpf_prompt);
    op().types("123.456.789-09");
    ASSERT_TRUE(op().sees(income_prompt));
    refused(op(),
            {
                {"0", "\nValor invalido"},
                {"-10", "\nValor invalido"},
                {"abc", "\nValor invalido"},
                {"1.500,50", "\nValor invalido"},
                {"inf", "\nValor invalido"},
            },
            income_prompt);
    // Enter alone: no message, no prompt; the read goes on waiting.
    op().types("");
    session().pump(50ms);
    EXPECT_EQ(session().rest(), "\r\n");
    op().types("0.01");
    ASSERT_TRUE(op().sees(date_prompt));
    refused(op(), {{"15/3/1980", "\nData invalida"}, {"1:/01/2000", "\nData invalida"}},
            date_prompt);
    op().types("29/02/2000");
    ASSERT_TRUE(op().sees(client_registered + std::string(pause_prompt)));
    ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));
    report(op(), "\n 20, Bia, 123.456.789-09, 0.01, 29/02/2000"
                 "\n 17, Zeca, 111.444.777-35, 2000, 01/01/1970");
    finish();
}

TEST_F(Inclusion, CodesAreConvertedAsDecimalUpToTheFirstNonDigit) {
    struct Case {
        std::string typed_entry;
        std::string codigo;
    };
    const Case cases[] = {
        {"42abc", "42"}, {"4.9", "4"}, {"010", "10"}, {"+7", "7"}, {" 9", "9"},
    };
    ASSERT_NO_FATAL_FAILURE(start(""));
    std::string lines;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed_entry);
        const std::string nome = 'n' + std::to_string(++n);
        include_client(op(), c.typed_entry, nome, "111.444.777-35", "1", "01/01/2001");
        lines += "\n " + c.codigo + ", " + nome + ", 111.444.777-35, 1, 01/01/2001";
    }
    report(op(), lines);
    finish();
}

TEST_F(Inclusion, LongNamesAreCutToTheFieldNeverInsideACharacter) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    const std::string e_acute = "\xc3\xa9";
    const Case cases[] = {
        {"A1234567890123456789012345678901234567", "A1234567890123456789012345678"},
        // The two bytes of é would stand at bytes 28 and 29: the letter goes whole.
        {"B" + std::string(27, 'b') + e_acute + "xyz", "B" + std::string(27, 'b')},
        {"C" + std::string(26, 'c') + e_acute, "C" + std::string(26, 'c') + e_acute},
    };
    ASSERT_NO_FATAL_FAILURE(start(""));
    std::string lines;
    std::string file_bytes;
    int codigo = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ++codigo;
        // The rest of the name line never reaches the CPF prompt.
        include_client(op(), std::to_string(codigo), c.typed, "111.444.777-35", "1", "01/01/2001");
        lines +=
            "\n " + std::to_string(codigo) + ", " + c.stored + ", 111.444.777-35, 1, 01/01/2001";
        file_bytes += oracle::encode({codigo, c.stored, "111.444.777-35", 1, "01/01/2001"});
    }
    report(op(), lines);
    EXPECT_EQ(finish(), file_bytes);
}

} // namespace
