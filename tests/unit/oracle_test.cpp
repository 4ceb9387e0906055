// The tests' oracle is itself checked against images written out by hand,
// so that it and the program cannot share a mistake unnoticed.
#include "oracle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Oracle, EncodesThePackedLittleEndianImage) {
    // The fields lie back to back with no alignment gaps: 4 bytes of code, 30, 15, the 8-byte
    // double from offset 49, 11, and 4 zero bytes of link, 72 in all. The code -2 is 0xFFFFFFFE,
    // so its lowest byte, fe, comes first.
    const std::string image = oracle::encode({-2, "Ana", "1", 1.0, "d"});
    const std::string expected = "\xfe\xff\xff\xff"s + "Ana" + std::string(27, '\0') + "1" +
                                 std::string(14, '\0') + "\0\0\0\0\0\0\xf0\x3f"s + "d" +
                                 std::string(10, '\0') + std::string(4, '\0');
    EXPECT_EQ(image, expected);
}

TEST(Oracle, DecodesWhatItEncodesAndIgnoresPaddingAndLink) {
    const oracle::Record r{7, "Zeca", "111.444.777-35", 1500.5, "01/01/1990"};
    std::string image = oracle::encode(r);
    // "Zeca" fills bytes 4 to 7 and its terminator is byte 8, so byte 9 is padding.
    image[4 + 5] = 'x'; // after the terminator of nome
    // The link starts at 4 + 30 + 15 + 8 + 11 = 68.
    image[68] = '\x7f'; // link slot
    EXPECT_EQ(oracle::decode(image), r);
}

TEST(Oracle, CutsAnUnterminatedTextAtWidthMinusOne) {
    // Each text fills its whole field, leaving no room for a terminator.
    const std::string image =
        oracle::encode({1, std::string(30, 'N'), std::string(15, 'C'), 0, std::string(11, 'D')});
    const oracle::Record r = oracle::decode(image);
    EXPECT_EQ(r.nome, std::string(29, 'N'));
    EXPECT_EQ(r.cpf, std::string(14, 'C'));
    EXPECT_EQ(r.dn, std::string(10, 'D'));
}

TEST(Oracle, DecodeFileKeepsOnlyCompleteImages) {
    const std::string two = oracle::encode_all({{1, "b", "", 1, ""}, {2, "a", "", 2, ""}});
    ASSERT_EQ(two.size(), 144U);
    // 71 bytes are one short of an image, so the tail adds no record, and alone it gives none.
    EXPECT_EQ(oracle::decode_file(two + std::string(71, 'x')).size(), 2U);
    EXPECT_TRUE(oracle::decode_file(std::string(71, 'x')).empty());
}

TEST(Oracle, NameOrder) {
    // The order holds only if letters compare as upper case: '[' (0x5B) lies after 'Z' (0x5A) but
    // before 'a' (0x61), so lower case would reverse both of its cases.
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"", "", false},      {"a", "A", false},    {"A", "a", false},   {"Ana", "ana maria", true},
        {"abc", "ABD", true}, {"[", "a", false},                         // '[' > 'A'
        {"Z", "[", true},     {"\xe9", "z", false}, {"z", "\xe9", true}, // unsigned bytes
        {"", "a", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(oracle::name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(Oracle, InsertionOrderIsStableByName) {
    const auto order = oracle::insertion_order({{1, "ana", "", 0, ""},
                                                {2, "Bob", "", 0, ""},
                                                {3, "ANA", "", 0, ""},
                                                {4, "Ana", "", 0, ""}});
    std::vector<int> codes;
    for (const auto &r : order) {
        codes.push_back(r.codigo);
    }
    // Codes 1, 3 and 4 have equal names and keep the order they were given in; Bob follows them.
    EXPECT_EQ(codes, (std::vector<int>{1, 3, 4, 2}));
}

} // namespace
