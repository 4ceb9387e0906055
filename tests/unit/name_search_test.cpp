#include "common/name_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string folded(const std::string &text) {
    texto_dobrado d;
    dobra_texto(text, d);
    return d.bytes;
}

bool found(const std::string &name, const std::string &sought) {
    texto_dobrado n;
    dobra_texto(name, n);
    return contem_texto(n, folded(sought));
}

TEST(NameFolding, EveryLatin1LetterFoldsToItsBaseOrStaysItself) {
    // U+00C0 to U+00FF in order, each written in UTF-8.
    std::string all;
    for (int c = 0xC0; c <= 0xFF; ++c) {
        all += static_cast<char>(0xC3);
        all += static_cast<char>(0x80 + (c - 0xC0));
    }
    EXPECT_EQ(folded(all), "aaaaaa\xC3\xA6"
                           "ceeeeiiii"
                           "\xC3\xB0nooooo\xC3\x97\xC3\xB8uuuuy\xC3\xBE\xC3\x9F"
                           "aaaaaa\xC3\xA6"
                           "ceeeeiiii"
                           "\xC3\xB0nooooo\xC3\xB7\xC3\xB8uuuuy\xC3\xBEy");
}

TEST(NameFolding, AsciiAndOtherCharacters) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"", ""},
        {"ANA Souza 12-[]@`{", "ana souza 12-[]@`{"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81od\xC5\xBA"},                           // Łódź: past U+00FF stays
        {"\xE2\x82\xAC\xC2\xAA", "\xE2\x82\xAC\xC2\xAA"}, // € ª: no letters of the range
        {"Jos\xE9", "jos\xE9"},                           // Latin-1 é is no UTF-8
        {"\xC3\x89\xC3", "e\xC3"},                        // cut short at the end
        {"\xC5\xB8vonne \xC3\xBF", "yvonne y"},           // Ÿ, past U+00FF, and ÿ
    };
    for (const auto &c : cases) {
        EXPECT_EQ(folded(c.text), c.folded) << c.text;
    }
}

TEST(NameSearch, CaseAndAccentsDoNotMatter) {
    struct Case {
        const char *name;
        const char *sought;
        bool found;
    };
    const Case cases[] = {
        {"\xC3\x89rica Antunes", "erica", true}, // Érica
        {"Jos\xC3\xA9 \xC3\x82ngelo Concei\xC3\xA7\xC3\xA3o", "CONCEICAO", true},
        {"Jos\xC3\xA9 \xC3\x82ngelo Concei\xC3\xA7\xC3\xA3o", "jose ang", true},
        {"Jose", "JOS\xC3\x89", true},        // accent in the text sought
        {"\xC3\x8Dgor", "\xC3\xADGOR", true}, // Ígor by ígor
        {"\xC3\x9Arsula", "ursula", true},
        {"Ana Souza", "souza", true},
        {"Ana Souza", "ana souza x", false},
        {"Ana Souza", "", true},
        {"", "a", false},
        {"Stra\xC3\x9F"
         "e",
         "strasse", false}, // ß is no ss
        {"Stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F", true},
        {"\xC3\x86sa", "\xC3\xA6s", true},          // Æ and æ: case only
        {"\xC3\x98stergaard", "ostergaard", false}, // ø has no base letter
        {"\xC3\x98stergaard", "\xC3\xB8ster", true},
        {"Jo\xE3o", "joao", false}, // Latin-1 ã is a byte of its own
        {"Jo\xE3o", "jo\xE3o", true},
        {"Jo\xE3o", "JO\xE3", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(found(c.name, c.sought), c.found) << c.name << " / " << c.sought;
    }
}

TEST(NameSearch, ABrokenByteNeverMatchesPartOfACharacter) {
    struct Case {
        const char *name;
        const char *sought;
        bool found;
    };
    const Case cases[] = {
        {"Bj\xC3\xB8rn", "\xB8", false},     // the tail of ø
        {"Bj\xC3\xB8rn", "j\xC3", false},    // the head of ø
        {"\xFF\xC3\xB8", "\xC3", false},     // after a broken byte
        {"\xB8 Bj\xC3\xB8rn", "\xB8", true}, // a stray byte of its own
        {"Bj\xC3\xB8rn", "\xC3\xB8", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(found(c.name, c.sought), c.found) << c.name << " / " << c.sought;
    }
}

} // namespace
