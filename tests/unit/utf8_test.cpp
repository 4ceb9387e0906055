#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedSequencesAndTheirLengths) {
    struct Case {
        std::string text;
        std::size_t first; // length of the first sequence, 0 if ill-formed
        bool valid;
    };
    const Case cases[] = {
        {"", 0, true},
        {"Ana", 1, true},
        {"\xC3\xA9rica", 2, true},      // é
        {"\xE2\x82\xAC", 3, true},      // €
        {"\xF0\x9F\x98\x80", 4, true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", 4, true},  // U+10FFFF
        {"\xE9rica", 0, false},         // Latin-1 é
        {"\x80", 0, false},             // lone continuation
        {"\xC0\xAF", 0, false},         // overlong /
        {"\xE0\x80\xAF", 0, false},     // overlong /
        {"\xED\xA0\x80", 0, false},     // surrogate
        {"\xF4\x90\x80\x80", 0, false}, // past U+10FFFF
        {"\xC3", 0, false},             // cut short
        {"Jos\xC3\xA9 \xC3", 1, false}, // cut short at the end
        {"\xFF", 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sequencia_utf8(c.text), c.first) << c.text;
        EXPECT_EQ(utf8_valido(c.text), c.valid) << c.text;
    }
}

} // namespace
