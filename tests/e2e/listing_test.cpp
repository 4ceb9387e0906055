// Loading the client file (unsorted, damaged, names in case variants) and the
// two walks over the list: the name listing and the general report.
#include "steps.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(Loading, FileIsLoadedInNameOrderAndSavedSoWhateverItHeld) {
    const std::string nome_cheio = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"; // 30 bytes, no terminator
    struct caso {
        const char *nome;
        std::string arquivo;
        std::string linhas; // of the report
        std::string gravado;
    };
    const caso casos[] = {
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
         oracle::encode({-5, nome_cheio, "111.444.777-35X", 1234567, "15/03/1980Z"}),
         "\n -5, ABCDEFGHIJKLMNOPQRSTUVWXYZabc, 111.444.777-35, 1.23457e+06, 15/03/1980",
         oracle::encode({-5, nome_cheio.substr(0, 29), "111.444.777-35", 1234567, "15/03/1980"})},
        {"nomes iguais sem olhar a caixa ficam na ordem do arquivo",
         oracle::encode({1, "ana", "1", 1, "a"}) + oracle::encode({2, "Bob", "2", 2, "b"}) +
             oracle::encode({3, "ANA", "3", 3, "c"}) + oracle::encode({4, "Ana", "4", 4, "d"}),
         "\n 1, ana, 1, 1, a\n 3, ANA, 3, 3, c\n 4, Ana, 4, 4, d\n 2, Bob, 2, 2, b",
         oracle::encode({1, "ana", "1", 1, "a"}) + oracle::encode({3, "ANA", "3", 3, "c"}) +
             oracle::encode({4, "Ana", "4", 4, "d"}) + oracle::encode({2, "Bob", "2", 2, "b"})},
        {"arquivo vazio", "", "", ""},
    };
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), c.arquivo);
        TerminalSession s(dir.path());
        Operator op(s);
        ASSERT_TRUE(op.sees(main_menu())); // no message before it
        relatorio(op, c.linhas);
        finaliza(op);
        EXPECT_EQ(s.wait_exit(), exited(0));
        EXPECT_EQ(s.output(), op.transcript());
        EXPECT_EQ(read_file(dir.file("clientes.txt")), c.gravado);
    }
}

TEST(Listing, NameListingAndReport) {
    ScratchDir dir;
    const std::string arquivo = oracle::encode({3, "Bruno", "333", 3, "03/03/2003"}) +
                                oracle::encode({1, "ana", "111", 1, "01/01/2001"}) +
                                oracle::encode({9, "\xc3\x89lio", "999", 9, "09/09/2009"}) +
                                oracle::encode({2, "Andre", "222", 2, "02/02/2002"}) +
                                oracle::encode({-4, "9x", "444", 4, "04/04/2004"}) +
                                oracle::encode({5, " Zed", "555", 5, "05/05/2005"}) +
                                oracle::encode({0, "", "000", 0.5, ""});
    write_file(dir.file("clientes.txt"), arquivo);
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));

    struct caso {
        const char *nome;
        std::string teclas; // keys before the letter, each one shown
        char letra;
        std::string linhas;
    };
    const std::string a_linhas = "\nNome:  ana\tCPF: 111\nNome:  Andre\tCPF: 222";
    const caso casos[] = {
        {"a, depois de teclas que nao sao letras", "5 ,\n", 'a', a_linhas},
        {"A", "", 'A', a_linhas},
        {"b", "", 'b', "\nNome:  Bruno\tCPF: 333"},
        {"z: nada", "", 'z', ""},
    };
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        op.presses('4');
        ASSERT_TRUE(op.sees(std::string(clear_screen) + pergunta_letra));
        for (char tecla : c.teclas) {
            op.presses(tecla == '\n' ? '\r' : tecla);
            ASSERT_TRUE(op.sees(std::string(1, tecla) + pergunta_letra));
        }
        op.presses(c.letra);
        ASSERT_TRUE(op.sees(std::string(1, c.letra) + c.linhas + std::string(pause_prompt)));
        op.presses('x');
        ASSERT_TRUE(op.sees(main_menu()));
    }
    // Every client in name order: names that begin with no letter too.
    relatorio(op, "\n 0, , 000, 0.5, "
                  "\n 5,  Zed, 555, 5, 05/05/2005"
                  "\n -4, 9x, 444, 4, 04/04/2004"
                  "\n 1, ana, 111, 1, 01/01/2001"
                  "\n 2, Andre, 222, 2, 02/02/2002"
                  "\n 3, Bruno, 333, 3, 03/03/2003"
                  "\n 9, \xc3\x89lio, 999, 9, 09/09/2009");
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

} // namespace
