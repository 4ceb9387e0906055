#include "register/client_list.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reduces a comparison result to -1, 0 or 1, since the tests rely on the sign of stricmp and not
// on its size: -7 gives 0 - 1 = -1.
int sign(int x) {
    return (x > 0) - (x < 0);
}

struct ComparisonCase {
    const char *a;
    const char *b;
    int expected; // sign of stricmp(a, b)
};

// The parameters as the test list and failures show them: the texts quoted,
// with their bytes escaped, never a pointer's or a struct's raw bytes.
void PrintTo(const ComparisonCase &c, std::ostream *os) {
    *os << escaped(c.a) << " vs " << escaped(c.b) << " -> " << c.expected;
}

class NameComparison : public testing::TestWithParam<ComparisonCase> {};

// Swapping the arguments must flip the sign, and a tie must stay a tie because -0 is 0. A
// comparison that is right in one direction only would still break the sorting.
TEST_P(NameComparison, GivesTheExpectedSignBothWays) {
    const auto &c = GetParam();
    EXPECT_EQ(sign(stricmp(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sign(stricmp(c.b, c.a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
}

// A hex escape takes in every hex digit that follows it, so the letter right after one here is
// never a to f: "\xc1na" is the byte 0xC1 and then "na". A new entry needs the same care, or a
// split literal.
INSTANTIATE_TEST_SUITE_P(
    Table, NameComparison,
    testing::Values(ComparisonCase{"", "", 0}, ComparisonCase{"a", "A", 0},
                    ComparisonCase{"Ana Maria", "ANA mARIA", 0},
                    ComparisonCase{"Bruno", "carla", -1}, ComparisonCase{"abc", "ABD", -1},
                    ComparisonCase{"Ana", "Ana Maria", -1}, ComparisonCase{"", "a", -1},
                    ComparisonCase{"", "\x01", -1},
                    // Letters compare upper-cased, so 0x5B..0x60 come after every letter.
                    ComparisonCase{"_Ze", "zeca", 1}, ComparisonCase{"[", "Z", 1},
                    ComparisonCase{"[", "z", 1}, ComparisonCase{"`", "z", 1},
                    // '{' (0x7B) is past 'Z' but is not folded; '@' is before 'A'.
                    ComparisonCase{"{", "a", 1}, ComparisonCase{"@", "a", -1},
                    // Bytes from 0x80 are unsigned and never folded.
                    ComparisonCase{"\x80", "\x7f", 1}, ComparisonCase{"\xff", "z", 1},
                    ComparisonCase{"\xc1na", "zzz", 1}, ComparisonCase{"\xc1", "\xe1", -1},
                    ComparisonCase{"\xc3\x81", "\xc3\xa1", -1},
                    ComparisonCase{"a\xe9", "A\xe9", 0}));

// This tells upper-case folding from lower-case folding. '_' is 0x5F: against 'a' folded to 'A'
// (0x41) it comes after, but against an unfolded 'a' (0x61) it would come before. GoogleTest
// registers the parameterised tests as "Table/NameComparison", so this plain suite stays separate
// from them.
TEST(NameComparison, TheSixSignsBetweenZAndLowerAComeAfterEveryLetter) {
    for (char ascii_sign = 0x5B; ascii_sign <= 0x60; ++ascii_sign) {
        const char text[] = {ascii_sign, '\0'};
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const char maiuscula[] = {letter, '\0'};
            // In ASCII a lower-case letter is its capital plus 32.
            const char lower[] = {static_cast<char>(letter + 32), '\0'};
            EXPECT_GT(stricmp(text, maiuscula), 0) << text << " vs " << maiuscula;
            EXPECT_GT(stricmp(text, lower), 0) << text << " vs " << lower;
        }
    }
}

// Tries each pair of one-byte texts. Both loops start at 1 because a zero byte would end the text
// and make it empty.
TEST(NameComparison, OnlyAToZAreFolded) {
    for (int c = 1; c < 256; ++c) {
        const char text[] = {static_cast<char>(c), '\0'};
        for (int d = 1; d < 256; ++d) {
            const char other[] = {static_cast<char>(d), '\0'};
            // Setting bit 0x20 turns a capital into its lower-case letter, so 0x41 and 0x61 both
            // give 0x61. Other pairs also differ in that bit alone, and the range check rejects
            // them: '[' and '{' both give 0x7B, past 'z', and 0xC1 and 0xE1 both give 0xE1.
            const bool same_letter =
                c != d && (c | 0x20) == (d | 0x20) && (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            EXPECT_EQ(stricmp(text, other) == 0, c == d || same_letter) << c << " vs " << d;
        }
    }
}

// A record on its own, as the program allocates one.
cli *make_record(const char *nome, int codigo) {
    cli *novo = novo_cliente();
    EXPECT_NE(novo, nullptr);
    novo->codigo = codigo;
    // strncpy fills the rest of the copied range with zeros after a short name and leaves the
    // field's last byte as novo_cliente set it.
    std::strncpy(novo->nome, nome, sizeof novo->nome - 1);
    return novo;
}

// "nome:codigo" of each record from the head. A link that loops back ends the
// walk at a length no list here reaches, instead of never.
std::vector<std::string> contents(const cli *head) {
    // The largest list here has 800 records, in the random register test. A test with a list of
    // 10000 or more would need a higher limit, or its contents would be cut.
    constexpr std::size_t longest = 10000;
    std::vector<std::string> v;
    for (const cli *aux = head; aux != nullptr && v.size() < longest; aux = aux->prox) {
        v.push_back(std::string(aux->nome) + ":" + std::to_string(aux->codigo));
    }
    return v;
}

// Owns the records a test links, so each test ends with the list released.
class ClientList : public testing::Test {
  protected:
    // GoogleTest runs this even when an ASSERT ends the test early. The head must be null or point
    // to a valid list by then, so a test that frees records itself has to leave the list
    // consistent.
    void TearDown() override {
        desaloca_tudo(inicio);
        EXPECT_EQ(inicio, nullptr);
    }

    // The list takes over the new record, and inicio changes when the record becomes the head.
    void add(const char *nome, int codigo) { insere_ordenado(inicio, make_record(nome, codigo)); }

    // Null is the empty list. GoogleTest builds a new fixture for each test, so no records carry
    // over.
    cli *inicio = nullptr;
};

using names = std::vector<const char *>;
using result = std::vector<std::string>;

struct InsertionCase {
    names inserted; // codes 1, 2, ... in insertion order
    result expected;
};

// A list of names or "name:code" entries, each quoted.
void print_texts(const std::vector<std::string> &texts, std::ostream *os) {
    *os << '{';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        *os << (i == 0 ? "" : ", ") << escaped(texts[i]);
    }
    *os << '}';
}

void PrintTo(const InsertionCase &c, std::ostream *os) {
    // The inserted names are C strings, so they are converted to share the printer used for the
    // expected texts.
    print_texts(std::vector<std::string>(c.inserted.begin(), c.inserted.end()), os);
    *os << " -> ";
    print_texts(c.expected, os);
}

// ClientList already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Insertion : public ClientList, public testing::WithParamInterface<InsertionCase> {};

// Codes follow insertion order, which makes the order of equal names visible: "Ana", "Carla",
// "ana" get 1, 2, 3 and must read Ana:1, ana:3, Carla:2.
TEST_P(Insertion, PutsEachNameInItsPlace) {
    int codigo = 0;
    for (const char *nome : GetParam().inserted) {
        add(nome, ++codigo);
    }
    EXPECT_EQ(contents(inicio), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Insertion,
    testing::Values(InsertionCase{{"carla"}, {"carla:1"}},
                    InsertionCase{{"carla", "Bruno"}, {"Bruno:2", "carla:1"}},
                    InsertionCase{{"Ana", "Carla", "ana"}, {"Ana:1", "ana:3", "Carla:2"}},
                    InsertionCase{{"MARIA", "maria", "Maria"}, {"MARIA:1", "maria:2", "Maria:3"}},
                    InsertionCase{{"b", "c", "a", "d"}, {"a:3", "b:1", "c:2", "d:4"}},
                    InsertionCase{{"Ana Maria", "Ana", ""}, {":3", "Ana:2", "Ana Maria:1"}},
                    InsertionCase{{"_Ze", "zeca", "[", "Zeca"},
                                  {"zeca:2", "Zeca:4", "[:3", "_Ze:1"}},
                    InsertionCase{{"\xc1gata", "Zelia", "\xe1gata", "agata"},
                                  {"agata:4", "Zelia:2", "\xc1gata:1", "\xe1gata:3"}},
                    // Equal names interleaved with others keep their insertion order.
                    InsertionCase{{"bia", "ana", "BIA", "caio", "Bia", "ANA"},
                                  {"ana:2", "ANA:6", "bia:1", "BIA:3", "Bia:5", "caio:4"}}));

// Covers the two places where the new record has no successor: an empty list and the tail. A
// leftover link would attach "lixo" to the list, and teardown would then reach a record this test
// has already released.
TEST_F(ClientList, InsertionSetsTheLinkWhateverTheNewRecordCarried) {
    cli *garbage = make_record("lixo", 99);
    cli *novo = make_record("ana", 1);
    novo->prox = garbage;
    insere_ordenado(inicio, novo);
    EXPECT_EQ(novo->prox, nullptr);
    cli *last = make_record("zeca", 2);
    last->prox = garbage;
    insere_ordenado(inicio, last);
    EXPECT_EQ(last->prox, nullptr);
    // This record was never inserted, so teardown does not release it.
    libera_cliente(garbage);
    EXPECT_EQ(contents(inicio), (result{"ana:1", "zeca:2"}));
}

TEST_F(ClientList, SearchInAnEmptyListFindsNothing) {
    EXPECT_EQ(busca_codigo(nullptr, 7), nullptr);
}

// "zeca" goes in before "Ana" with the same code, so finding "Ana" shows that the search follows
// list order and not insertion order. Zero and negative codes are searched like others, and the
// last check shows that searching leaves the list as it was.
TEST_F(ClientList, SearchFindsTheFirstByNameAmongRepeatedCodes) {
    add("zeca", 7);
    add("bia", 3);
    add("Ana", 7);
    add("carlos", 0);
    add("dora", -5);
    cli *found = busca_codigo(inicio, 7);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->nome, "Ana");
    // From the record after it on, the other code 7 is found.
    cli *other = busca_codigo(found->prox, 7);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->nome, "zeca");
    EXPECT_EQ(busca_codigo(other->prox, 7), nullptr);
    ASSERT_NE(busca_codigo(inicio, 0), nullptr);
    EXPECT_STREQ(busca_codigo(inicio, 0)->nome, "carlos");
    ASSERT_NE(busca_codigo(inicio, -5), nullptr);
    EXPECT_STREQ(busca_codigo(inicio, -5)->nome, "dora");
    EXPECT_EQ(busca_codigo(inicio, 8), nullptr);
    EXPECT_EQ(contents(inicio), (result{"Ana:7", "bia:3", "carlos:0", "dora:-5", "zeca:7"}));
}

struct RemovalCase {
    int codigo;
    result expected;
};

void PrintTo(const RemovalCase &c, std::ostream *os) {
    *os << "code " << c.codigo << " -> ";
    print_texts(c.expected, os);
}

class Removal : public ClientList, public testing::WithParamInterface<RemovalCase> {};

// Codes 1, 2 and 3 select the head, the middle and the tail.
TEST_P(Removal, TakesOutOnlyTheClientOfTheCode) {
    add("ana", 1);
    add("bia", 2);
    add("caio", 3);
    cli *const head = inicio;
    // exclui sets the pointer it is given to null, so a separate variable is passed instead of the
    // head itself.
    cli *aux = busca_codigo(inicio, GetParam().codigo);
    ASSERT_NE(aux, nullptr);
    exclui(inicio, aux);
    EXPECT_EQ(aux, nullptr);
    // The head's storage stays in place, whichever record went.
    EXPECT_EQ(inicio, head);
    EXPECT_EQ(contents(inicio), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Removal,
                         testing::Values(RemovalCase{1, {"bia:2", "caio:3"}},
                                         RemovalCase{2, {"ana:1", "caio:3"}},
                                         RemovalCase{3, {"ana:1", "bia:2"}}));

// The head keeps its address but takes over the data and link of "bia", then points straight to
// the third record. A pointer to the second record held from before the removal therefore no
// longer refers to a member of the list.
TEST_F(ClientList, RemovingTheFirstMovesTheNextIntoItsPlace) {
    add("ana", 1);
    add("bia", 2);
    add("caio", 3);
    cli *const head = inicio;
    cli *const third = inicio->prox->prox;
    cli *aux = inicio;
    exclui(inicio, aux);
    EXPECT_EQ(inicio, head);
    EXPECT_STREQ(inicio->nome, "bia");
    EXPECT_EQ(inicio->codigo, 2);
    EXPECT_EQ(inicio->prox, third);
}

TEST_F(ClientList, RemovingTheLastOfTwoLeavesTheHeadWithoutNext) {
    add("ana", 1);
    add("bia", 2);
    cli *aux = inicio->prox;
    exclui(inicio, aux);
    ASSERT_NE(inicio, nullptr);
    EXPECT_EQ(inicio->prox, nullptr);
    EXPECT_EQ(contents(inicio), (result{"ana:1"}));
}

// With no next record to move into the head's place, the head itself must become null. This is the
// one removal where it does not keep its address.
TEST_F(ClientList, RemovingTheOnlyOneEmptiesTheList) {
    add("ana", 1);
    cli *aux = inicio;
    exclui(inicio, aux);
    EXPECT_EQ(inicio, nullptr);
    EXPECT_EQ(aux, nullptr);
}

// The order passes through the different positions: 6 is the tail, 1 the head, 4 and 3 lie in the
// middle, 5 is the tail again and 2 is alone. Each record is looked up just before its removal,
// since removing a head moves another client into its storage.
TEST_F(ClientList, RemovalsInARowUntilEmpty) {
    for (int i = 1; i <= 6; ++i) {
        // Names run from "b" to "g", so list order equals code order. The temporary string lives
        // until the call ends, and the record holds its own copy of the name.
        add(std::string(1, static_cast<char>('a' + i)).c_str(), i);
    }
    for (int codigo : {6, 1, 4, 3, 5, 2}) {
        cli *aux = busca_codigo(inicio, codigo);
        ASSERT_NE(aux, nullptr) << codigo;
        exclui(inicio, aux);
        EXPECT_EQ(busca_codigo(inicio, codigo), nullptr);
    }
    EXPECT_EQ(inicio, nullptr);
}

TEST_F(ClientList, DesalocaTudoOnAnEmptyListChangesNothing) {
    desaloca_tudo(inicio);
    EXPECT_EQ(inicio, nullptr);
}

TEST_F(ClientList, DesalocaTudoLeavesTheHeadNull) {
    for (int i = 0; i < 50; ++i) {
        add(i % 2 ? "par" : "impar", i);
    }
    desaloca_tudo(inicio);
    EXPECT_EQ(inicio, nullptr);
}

// ---- Storage of the records -------------------------------------------------

bool all_zero(const cli *record) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(record);
    return std::all_of(bytes, bytes + sizeof(cli), [](unsigned char b) { return b == 0; });
}

// Each record is storage of its own and comes zero-filled, whether new or a
// released one; the slot released last is the one the next request gets, as
// an inclusion after a removal reuses the removed client's storage. More
// records than one block of slots holds, so that a second block is taken.
TEST(RecordStorage, OwnZeroFilledSlotsTheLastReleasedHandedOutNext) {
    constexpr std::size_t many = 200000;
    std::vector<cli *> records;
    for (std::size_t i = 0; i < many; ++i) {
        cli *r = novo_cliente();
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(all_zero(r)) << i;
        std::memset(r, 0xA5, sizeof(cli));
        records.push_back(r);
    }
    std::vector<cli *> by_address = records;
    std::sort(by_address.begin(), by_address.end());
    for (std::size_t i = 1; i < many; ++i) {
        ASSERT_GE(reinterpret_cast<std::uintptr_t>(by_address[i]) -
                      reinterpret_cast<std::uintptr_t>(by_address[i - 1]),
                  sizeof(cli))
            << "records overlap";
    }
    for (const std::size_t released : {std::size_t{7}, many - 1, std::size_t{0}}) {
        libera_cliente(records[released]);
        cli *again = novo_cliente();
        EXPECT_EQ(again, records[released]) << released;
        EXPECT_TRUE(all_zero(again)) << released;
    }
    libera_cliente(nullptr);
    for (cli *r : records) {
        libera_cliente(r);
    }
    // Every slot released: a new record is still zero-filled storage.
    cli *fresh = novo_cliente();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(all_zero(fresh));
    libera_cliente(fresh);
}

// A batch inserted at once must give exactly the list that inserting its
// records one by one gives: same order, equal names (in any letter case)
// after those already there and among themselves in batch order.
struct BatchCase {
    // Shown when the comparison fails, to tell which case it was.
    const char *name;
    std::vector<const char *> loaded;
    std::vector<const char *> batch;
};

// Inserts `loaded` one by one into two lists, then `batch` one by one into
// the first and at once into the second, and compares them.
void expect_batch_matches_repeated_insertion(const std::vector<const char *> &loaded,
                                             const std::vector<const char *> &batch,
                                             const char *label) {
    cli *expected = nullptr;
    cli *actual = nullptr;
    int code = 0;
    for (const char *name : loaded) {
        insere_ordenado(expected, make_record(name, ++code));
        // Each list owns its records, so every name is allocated twice. The code is raised once
        // per name and reused here, so that both lists should give the same texts.
        insere_ordenado(actual, make_record(name, code));
    }
    std::vector<cli *> records;
    for (const char *name : batch) {
        insere_ordenado(expected, make_record(name, ++code));
        records.push_back(make_record(name, code));
    }
    // The batch records pass to the list here, and the vector's pointers are not used to release
    // them.
    insere_lote(actual, records);
    EXPECT_EQ(contents(actual), contents(expected)) << label;
    // These lists belong to no fixture. EXPECT does not end the function on a mismatch, so both
    // releases are still reached.
    desaloca_tudo(expected);
    desaloca_tudo(actual);
}

// In the equal-names case the codes are ANA 1, maria 2, then ana 3, Ana 4, MARIA 5, aNa 6. Both
// lists must read ANA:1, ana:3, Ana:4, aNa:6, maria:2, MARIA:5.
TEST(BatchInsertion, MatchesRepeatedInsertion) {
    const BatchCase cases[] = {
        {"empty list, empty batch", {}, {}},
        {"into an empty list", {}, {"carla", "Bruno", "ana", "Ana"}},
        {"empty batch", {"Ana", "Bruno"}, {}},
        {"equal names go after the loaded ones", {"ANA", "maria"}, {"ana", "Ana", "MARIA", "aNa"}},
        {"before the head and past the tail", {"Joao", "Luiz"}, {"Zeca", "Abel", "_Ze", ""}},
        {"bytes above 0x7F after every letter",
         {"\xc3\x89rica", "Zuleica"},
         {"\xc3\xa9rica", "Erica", "zz"}},
        {"every name the same", {"x", "X", "x"}, {"X", "x", "X", "x"}},
    };
    for (const auto &c : cases) {
        expect_batch_matches_repeated_insertion(c.loaded, c.batch, c.name);
    }
}

TEST(BatchInsertion, MatchesRepeatedInsertionOnARandomRegister) {
    // Few distinct names, so that runs of equal names are long on both sides.
    const char *names[] = {"ana", "ANA", "Bia", "bia", "caio", "_x", "", "\xc3\x81gata"};
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    unsigned seed = 12345;
    // The comma expression first advances the seed, then returns an index from 0 to 7, which must
    // match the eight names. Unsigned arithmetic wraps by definition, and the upper bits are used
    // because the low bits of such a generator repeat after few steps.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 8; };
    std::vector<const char *> loaded(300);
    std::vector<const char *> batch(500);
    // One sequence fills both parts, loaded names first, so changing either size also changes
    // which names the batch gets.
    for (auto *part : {&loaded, &batch}) {
        for (const char *&name : *part) {
            name = names[next()];
        }
    }
    expect_batch_matches_repeated_insertion(loaded, batch, "random register");
}

} // namespace
