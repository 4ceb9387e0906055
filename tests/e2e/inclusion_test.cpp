// The inclusion dialogue on a terminal: its transcript, every rejection of
// its prompts, the codes it takes, names cut to their field, and the new
// client reaching the file.
#include "steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace e2e;

// An entry that a prompt refuses, and what the program answers before the
// prompt comes back.
struct rejeicao {
    std::string entrada;
    std::string mensagem;
};

// Types each refused entry and sees its message and the prompt again.
void recusadas(Operator &op, const std::vector<rejeicao> &entradas, const std::string &prompt) {
    for (const rejeicao &r : entradas) {
        SCOPED_TRACE(::testing::PrintToString(r.entrada));
        op.types(r.entrada);
        ASSERT_TRUE(op.sees(r.mensagem + prompt));
    }
}

TEST(Inclusion, WholeDialogueThenTheFileLoadsItBack) {
    ScratchDir dir;
    const std::string linha = "\n 17, Ana Souza, 111.444.777-35, 1500.5, 15/03/1980";
    {
        TerminalSession s(dir.path());
        Operator op(s);
        ASSERT_NO_FATAL_FAILURE(ate_o_menu(op));
        ASSERT_NO_FATAL_FAILURE(
            inclui(op, "17", "Ana Souza", "111.444.777-35", "1500.5", "15/03/1980"));
        relatorio(op, linha);
        finaliza(op);
        EXPECT_EQ(s.wait_exit(), exited(0));
        EXPECT_EQ(s.output(), op.transcript());
        // On the terminal: each entry's echo, then an empty line, then the next prompt.
        EXPECT_NE(s.output().find("\tINCLUSAO:\r\n\r\n\r\nDigite o codigo do cliente\t17\r\n"
                                  "\r\nDigite o Nome do cliente\tAna Souza\r\n\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(read_file(dir.file("clientes.txt")),
              oracle::encode({17, "Ana Souza", "111.444.777-35", 1500.5, "15/03/1980"}));

    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    relatorio(op, linha);
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Inclusion, EachPromptRefusesWhatItMustAndKeepsWhatWasAccepted) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"),
               oracle::encode({17, "Zeca", "111.444.777-35", 2000, "01/01/1970"}));
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    ASSERT_TRUE(abre_inclusao(op));
    recusadas(op,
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
              prompt_codigo);
    op.types("20");
    ASSERT_TRUE(op.sees(prompt_nome));
    op.types("Bia");
    ASSERT_TRUE(op.sees(prompt_cpf));
    recusadas(op, {{"123.456.789-00", "\nCPF invalido"}, {"11111111111", "\nCPF invalido"}},
              prompt_cpf);
    op.types("123.456.789-09");
    ASSERT_TRUE(op.sees(prompt_renda));
    recusadas(op,
              {
                  {"0", "\nValor invalido"},
                  {"-10", "\nValor invalido"},
                  {"abc", "\nValor invalido"},
                  {"1.500,50", "\nValor invalido"},
                  {"inf", "\nValor invalido"},
              },
              prompt_renda);
    // Enter alone: no message, no prompt; the read goes on waiting.
    op.types("");
    s.pump(50ms);
    EXPECT_EQ(s.rest(), "\r\n");
    op.types("0.01");
    ASSERT_TRUE(op.sees(prompt_data));
    recusadas(op, {{"15/3/1980", "\nData invalida"}, {"1:/01/2000", "\nData invalida"}},
              prompt_data);
    op.types("29/02/2000");
    ASSERT_TRUE(op.sees(cliente_cadastrado + std::string(pause_prompt)));
    op.presses('x');
    ASSERT_TRUE(op.sees(main_menu()));
    relatorio(op, "\n 20, Bia, 123.456.789-09, 0.01, 29/02/2000"
                  "\n 17, Zeca, 111.444.777-35, 2000, 01/01/1970");
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Inclusion, CodesAreConvertedAsDecimalUpToTheFirstNonDigit) {
    struct caso {
        std::string entrada;
        std::string codigo;
    };
    const caso casos[] = {
        {"42abc", "42"}, {"4.9", "4"}, {"010", "10"}, {"+7", "7"}, {" 9", "9"},
    };
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    std::string linhas;
    int n = 0;
    for (const caso &c : casos) {
        SCOPED_TRACE(c.entrada);
        const std::string nome = "n" + std::to_string(++n);
        inclui(op, c.entrada, nome, "111.444.777-35", "1", "01/01/2001");
        linhas += "\n " + c.codigo + ", " + nome + ", 111.444.777-35, 1, 01/01/2001";
    }
    relatorio(op, linhas);
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Inclusion, LongNamesAreCutToTheFieldNeverInsideACharacter) {
    struct caso {
        std::string digitado;
        std::string guardado;
    };
    const std::string e_agudo = "\xc3\xa9";
    const caso casos[] = {
        {"A1234567890123456789012345678901234567", "A1234567890123456789012345678"},
        // The two bytes of é would stand at bytes 28 and 29: the letter goes whole.
        {"B" + std::string(27, 'b') + e_agudo + "xyz", "B" + std::string(27, 'b')},
        {"C" + std::string(26, 'c') + e_agudo, "C" + std::string(26, 'c') + e_agudo},
    };
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    std::string linhas;
    std::string arquivo;
    int codigo = 0;
    for (const caso &c : casos) {
        SCOPED_TRACE(c.digitado);
        ++codigo;
        // The rest of the name line never reaches the CPF prompt.
        inclui(op, std::to_string(codigo), c.digitado, "111.444.777-35", "1", "01/01/2001");
        linhas +=
            "\n " + std::to_string(codigo) + ", " + c.guardado + ", 111.444.777-35, 1, 01/01/2001";
        arquivo += oracle::encode({codigo, c.guardado, "111.444.777-35", 1, "01/01/2001"});
    }
    relatorio(op, linhas);
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), arquivo);
}

} // namespace
