// The query and removal dialogues on a terminal: the four lines of a query,
// codes read as decimal, removal anywhere in the list, repeated codes from
// the file, and the removed code free again.
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace e2e;

// Queries and removes clients by typed code, then checks the replies, the report and the saved
// file. The helpers query_code and remove_code each take the expected reply, so a test reads as a
// list of steps on one session. Those steps build on each other: a removal changes what later
// queries, the report and the final save must show.
class Query : public SessionTest {};
class QueryAndRemoval : public SessionTest {};
class Removal : public SessionTest {};

// The income comes as text, not as a number, so a case states exactly how it must be displayed.
std::string query_lines(int codigo, const std::string &nome, const std::string &cpf,
                        const std::string &dn, const std::string &renda) {
    return "\nCodigo\t" + std::to_string(codigo) + "\t" + nome + "\nCPF\t" + cpf + "\nD. N.\t" +
           dn + "\nRenda\t" + renda;
}

TEST_F(Query, ShowsFourLinesWithTheDateBeforeTheIncome) {
    struct Case {
        int codigo;
        std::string nome, cpf, dn;
        double renda;
        std::string income_shown;
    };
    // Incomes show six significant digits: 1234567 appears as 1.23457e+06, yet the saved file must
    // still hold the full value. The CPF with 'x' separators shows that a query prints what was
    // loaded as it stands.
    const Case cases[] = {
        {1, "Ana Souza", "111.444.777-35", "15/03/1980", 1500.5, "1500.5"},
        {2, "Bruno", "11144477735", "01/01/2001", 2000, "2000"},
        {3, "Carla", "123.456.789-09", "29/02/2000", 0.125, "0.125"},
        {4, "Davi", "111x444x777x35", "31/12/1999", 1234567, "1.23457e+06"},
    };
    std::string file_bytes;
    for (const Case &c : cases) {
        // The record takes the income before the date, while query_lines takes the date first.
        file_bytes += oracle::encode({c.codigo, c.nome, c.cpf, c.renda, c.dn});
    }
    ASSERT_NO_FATAL_FAILURE(start(file_bytes));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        query_code(op(), std::to_string(c.codigo),
                   query_lines(c.codigo, c.nome, c.cpf, c.dn, c.income_shown));
    }
    // The names are already in alphabetical order, so an unchanged list is saved as the very bytes
    // that were loaded.
    EXPECT_EQ(finish(), file_bytes);
}

TEST_F(QueryAndRemoval, CodesAreReadAsOneDecimalNumber) {
    ASSERT_NO_FATAL_FAILURE(start(oracle::encode({0, "Zero", "000", 1, "01/01/2000"}) +
                                  oracle::encode({4, "Quatro", "444", 1, "04/04/2004"}) +
                                  oracle::encode({10, "Dez", "101", 1, "10/10/2010"}) +
                                  oracle::encode({12, "Doze", "121", 1, "12/12/2012"})));
    // None of these names a code, not even the 0 of the record "Zero".
    const std::vector<std::string> no_code = {"abc", "12abc", "4.9", "4294967296", "0x0A"};
    // Each entry would hit a record if read loosely: "abc" as 0, "12abc" as 12, "4.9" as 4, and
    // "0x0A" as 10 in hexadecimal or 0 if cut at the 'x'. 4294967296 is 2 to the 32nd power and
    // would wrap to 0 in 32 bits. Removal is tried too, since a wrong match there would lose a
    // client.
    for (const std::string &typed_entry : no_code) {
        SCOPED_TRACE(typed_entry);
        query_code(op(), typed_entry, code_not_found);
        remove_code(op(), typed_entry, code_not_found);
    }
    // A leading zero must not mean octal, where "010" would be 8; the removal below also accepts
    // spaces around the number.
    query_code(op(), "010", query_lines(10, "Dez", "101", "10/10/2010", "1"));
    remove_code(op(), " 010 ", client_removed);
    query_code(op(), "10", code_not_found);
    report(op(), "\n 12, Doze, 121, 1, 12/12/2012"
                 "\n 4, Quatro, 444, 1, 04/04/2004"
                 "\n 0, Zero, 000, 1, 01/01/2000");
    finish();
}

TEST_F(QueryAndRemoval, EnterAloneAtTheCodePromptKeepsWaiting) {
    ASSERT_NO_FATAL_FAILURE(start(oracle::encode({7, "Ana", "111", 1, "01/01/2001"})));
    ASSERT_TRUE(open_query(op()));
    op().types("");
    // The pause gives the program time to answer, so that finding just the echoed line end means
    // it really stayed silent.
    session().pump(50ms);
    EXPECT_EQ(session().rest(), "\r\n");
    op().types("7");
    ASSERT_TRUE(
        op().sees(query_lines(7, "Ana", "111", "01/01/2001", "1") + std::string(pause_prompt)));
    ASSERT_NO_FATAL_FAILURE(back_to_menu(op()));
    finish();
}

TEST_F(Removal, AnywhereInTheListTheOthersKeepTheirOrder) {
    const std::string ana = oracle::encode({1, "Ana", "111", 1, "01/01/2001"});
    const std::string bia = oracle::encode({2, "Bia", "222", 2, "02/02/2002"});
    const std::string caio = oracle::encode({3, "Caio", "333", 3, "03/03/2003"});
    const std::string ana_line = "\n 1, Ana, 111, 1, 01/01/2001";
    const std::string bia_line = "\n 2, Bia, 222, 2, 02/02/2002";
    const std::string caio_line = "\n 3, Caio, 333, 3, 03/03/2003";
    struct Case {
        const char *nome;
        std::string file_bytes; // in file order, unsorted where it may be
        std::string codigo;
        std::string lines; // of the report afterwards
        std::string saved;
    };
    // File order and list order differ on purpose: Ana is second in the file but first in the
    // list, and Caio the reverse extreme. Removing the sole client must leave an empty report and
    // an empty file.
    const Case cases[] = {
        {"o primeiro", caio + ana + bia, "1", bia_line + caio_line, bia + caio},
        {"um do meio", caio + ana + bia, "2", ana_line + caio_line, ana + caio},
        {"o ultimo", caio + ana + bia, "3", ana_line + bia_line, ana + bia},
        {"o unico", bia, "2", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        ASSERT_NO_FATAL_FAILURE(start(c.file_bytes));
        remove_code(op(), c.codigo, client_removed);
        query_code(op(), c.codigo, code_not_found);
        // A second removal of the same code must be refused and leave the other clients in place.
        remove_code(op(), c.codigo, code_not_found);
        report(op(), c.lines);
        EXPECT_EQ(finish(), c.saved);
    }
}

TEST_F(Removal, RepeatedCodeFromTheFileThenTheCodeIsFreeAgain) {
    ASSERT_NO_FATAL_FAILURE(start(oracle::encode({5, "Zeca", "555", 5, "05/05/1955"}) +
                                  oracle::encode({5, "Bia", "222", 2, "02/02/1922"})));
    // Both loaded; the first by name answers for the code.
    query_code(op(), "5", query_lines(5, "Bia", "222", "02/02/1922", "2"));
    // One removal takes out one record, not both with code 5: Bia goes first, and Zeca then
    // answers for the code.
    remove_code(op(), "5", client_removed);
    query_code(op(), "5", query_lines(5, "Zeca", "555", "05/05/1955", "5"));
    remove_code(op(), "5", client_removed);
    query_code(op(), "5", code_not_found);
    report(op(), "");

    // The inclusion can use code 5 because both of its holders are gone, and the saved file must
    // contain the new client alone.
    ASSERT_NO_FATAL_FAILURE(
        include_client(op(), "5", "Nova", "111.444.777-35", "300", "01/01/2000"));
    query_code(op(), "5", query_lines(5, "Nova", "111.444.777-35", "01/01/2000", "300"));
    EXPECT_EQ(finish(), oracle::encode({5, "Nova", "111.444.777-35", 300, "01/01/2000"}));
}

} // namespace
