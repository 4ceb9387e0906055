// The query and removal dialogues on a terminal: the four lines of a query,
// codes read as decimal, removal anywhere in the list, repeated codes from
// the file, and the removed code free again.
#include "steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace e2e;

std::string linhas_da_consulta(int codigo, const std::string &nome, const std::string &cpf,
                               const std::string &dn, const std::string &renda) {
    return "\nCodigo\t" + std::to_string(codigo) + "\t" + nome + "\nCPF\t" + cpf + "\nD. N.\t" +
           dn + "\nRenda\t" + renda;
}

TEST(Query, ShowsFourLinesWithTheDateBeforeTheIncome) {
    struct caso {
        int codigo;
        std::string nome, cpf, dn;
        double renda;
        std::string renda_mostrada;
    };
    const caso casos[] = {
        {1, "Ana Souza", "111.444.777-35", "15/03/1980", 1500.5, "1500.5"},
        {2, "Bruno", "11144477735", "01/01/2001", 2000, "2000"},
        {3, "Carla", "123.456.789-09", "29/02/2000", 0.125, "0.125"},
        {4, "Davi", "111x444x777x35", "31/12/1999", 1234567, "1.23457e+06"},
    };
    ScratchDir dir;
    std::string arquivo;
    for (const caso &c : casos) {
        arquivo += oracle::encode({c.codigo, c.nome, c.cpf, c.renda, c.dn});
    }
    write_file(dir.file("clientes.txt"), arquivo);
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        consulta(op, std::to_string(c.codigo),
                 linhas_da_consulta(c.codigo, c.nome, c.cpf, c.dn, c.renda_mostrada));
    }
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), arquivo);
}

TEST(QueryAndRemoval, CodesAreReadAsOneDecimalNumber) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode({0, "Zero", "000", 1, "01/01/2000"}) +
                                             oracle::encode({4, "Quatro", "444", 1, "04/04/2004"}) +
                                             oracle::encode({10, "Dez", "101", 1, "10/10/2010"}) +
                                             oracle::encode({12, "Doze", "121", 1, "12/12/2012"}));
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    // None of these names a code, not even the 0 of the record "Zero".
    const std::vector<std::string> sem_codigo = {"abc", "12abc", "4.9", "4294967296", "0x0A"};
    for (const std::string &entrada : sem_codigo) {
        SCOPED_TRACE(entrada);
        consulta(op, entrada, codigo_nao_existe);
        exclusao(op, entrada, codigo_nao_existe);
    }
    consulta(op, "010", linhas_da_consulta(10, "Dez", "101", "10/10/2010", "1"));
    exclusao(op, " 010 ", cliente_excluido);
    consulta(op, "10", codigo_nao_existe);
    relatorio(op, "\n 12, Doze, 121, 1, 12/12/2012"
                  "\n 4, Quatro, 444, 1, 04/04/2004"
                  "\n 0, Zero, 000, 1, 01/01/2000");
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(QueryAndRemoval, EnterAloneAtTheCodePromptKeepsWaiting) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode({7, "Ana", "111", 1, "01/01/2001"}));
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    ASSERT_TRUE(abre_consulta(op));
    op.types("");
    s.pump(50ms);
    EXPECT_EQ(s.rest(), "\r\n");
    op.types("7");
    ASSERT_TRUE(op.sees(linhas_da_consulta(7, "Ana", "111", "01/01/2001", "1") +
                        std::string(pause_prompt)));
    op.presses('x');
    ASSERT_TRUE(op.sees(main_menu()));
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Removal, AnywhereInTheListTheOthersKeepTheirOrder) {
    const std::string ana = oracle::encode({1, "Ana", "111", 1, "01/01/2001"});
    const std::string bia = oracle::encode({2, "Bia", "222", 2, "02/02/2002"});
    const std::string caio = oracle::encode({3, "Caio", "333", 3, "03/03/2003"});
    const std::string linha_ana = "\n 1, Ana, 111, 1, 01/01/2001";
    const std::string linha_bia = "\n 2, Bia, 222, 2, 02/02/2002";
    const std::string linha_caio = "\n 3, Caio, 333, 3, 03/03/2003";
    struct caso {
        const char *nome;
        std::string arquivo; // in file order, unsorted where it may be
        std::string codigo;
        std::string linhas; // of the report afterwards
        std::string gravado;
    };
    const caso casos[] = {
        {"o primeiro", caio + ana + bia, "1", linha_bia + linha_caio, bia + caio},
        {"um do meio", caio + ana + bia, "2", linha_ana + linha_caio, ana + caio},
        {"o ultimo", caio + ana + bia, "3", linha_ana + linha_bia, ana + bia},
        {"o unico", bia, "2", "", ""},
    };
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), c.arquivo);
        TerminalSession s(dir.path());
        Operator op(s);
        ASSERT_TRUE(op.sees(main_menu()));
        exclusao(op, c.codigo, cliente_excluido);
        consulta(op, c.codigo, codigo_nao_existe);
        exclusao(op, c.codigo, codigo_nao_existe);
        relatorio(op, c.linhas);
        finaliza(op);
        EXPECT_EQ(s.wait_exit(), exited(0));
        EXPECT_EQ(s.output(), op.transcript());
        EXPECT_EQ(read_file(dir.file("clientes.txt")), c.gravado);
    }
}

TEST(Removal, RepeatedCodeFromTheFileThenTheCodeIsFreeAgain) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode({5, "Zeca", "555", 5, "05/05/1955"}) +
                                             oracle::encode({5, "Bia", "222", 2, "02/02/1922"}));
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    // Both loaded; the first by name answers for the code.
    consulta(op, "5", linhas_da_consulta(5, "Bia", "222", "02/02/1922", "2"));
    exclusao(op, "5", cliente_excluido);
    consulta(op, "5", linhas_da_consulta(5, "Zeca", "555", "05/05/1955", "5"));
    exclusao(op, "5", cliente_excluido);
    consulta(op, "5", codigo_nao_existe);
    relatorio(op, "");

    ASSERT_NO_FATAL_FAILURE(inclui(op, "5", "Nova", "111.444.777-35", "300", "01/01/2000"));
    consulta(op, "5", linhas_da_consulta(5, "Nova", "111.444.777-35", "01/01/2000", "300"));
    finaliza(op);
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")),
              oracle::encode({5, "Nova", "111.444.777-35", 300, "01/01/2000"}));
}

} // namespace
