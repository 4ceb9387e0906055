#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// The whole text is checked eight bytes at a time: a sequence, good or bad,
// must be judged the same at every offset of texts of every length.
TEST(Utf8, ValidityWhereverTheSequenceFalls) {
    const std::pair<std::string, bool> sequences[] = {
        {"\xC3\xA9", true},      {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
        {"\xE9", false},         {"\x80", false},        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false}, {"\xC3", false},        {"\xC3\xA9\xA9", false},
    };
    for (const auto &[sequence, valid] : sequences) {
        for (std::size_t length = sequence.size(); length <= 40; ++length) {
            for (std::size_t at = 0; at + sequence.size() <= length; ++at) {
                std::string text(length, 'a');
                text.replace(at, sequence.size(), sequence);
                EXPECT_EQ(utf8_valido(text), valid) << length << " " << at << " " << sequence;
                // Two of them, the second always a good one.
                text.replace(0, 0, "\xC3\x87");
                EXPECT_EQ(utf8_valido(text), valid) << length << " " << at << " " << sequence;
            }
        }
    }
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
        std::size_t replaced;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", "", 0},
        {"Jos\xC3\xA9", "Jos\xC3\xA9", 0},
        {"Jos\xE9", "Jos" + r, 1},
        {"\xC3", r, 1},                // cut short
        {"\xE2\x82", r, 1},            // a cut sequence is one
        {"\xF0\x9F\x98!", r + "!", 1}, // ... whatever follows it
        {"\xF0\x9F\xC3\xA9", r + "\xC3\xA9", 1},
        {"a\xFF\xFE"
         "b",
         "a" + r + r + "b", 2},         // bytes that lead nothing
        {"\xED\xA0\x80", r + r + r, 3}, // surrogate: no valid start
        {"\xC0\xAF", r + r, 2},         // overlong: no valid start
    };
    for (const auto &c : cases) {
        std::string out = "x";
        EXPECT_EQ(acrescenta_utf8_valido(out, c.in), c.replaced) << c.in;
        EXPECT_EQ(out, "x" + c.out) << c.in;
    }
}

// A control character is found wherever it falls in a value, also across
// the eight-byte steps of the search, and Latin-1 letters or other bytes
// near the control ranges are not taken for one.
TEST(Utf8, ControlCharactersWhereverTheyFall) {
    struct Case {
        std::string piece;
        bool control;
    };
    const Case cases[] = {
        {"\t", true},
        {std::string(1, '\0'), true},
        {"\x1F", true},
        {"\x7F", true},
        {"\xC2\x80", true},
        {"\xC2\x9F", true},
        {"\xC2\xBF", false},
        {"\xC2", false},
        {" ", false},
        {"~", false},
        {"\xC2\xA0", false},
        {"\xC3\xA9", false},
        {"\x80", false},
        {"\xFF", false},
        {"\xE2\x80\xAF", false},
    };
    for (const Case &c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string text =
                    std::string(before, 'a') + c.piece + std::string(after, 'b');
                EXPECT_EQ(tem_caractere_de_controle(text), c.control)
                    << before << " bytes, then " << c.piece.size() << "-byte piece #"
                    << (&c - cases) << ", then " << after;
            }
        }
    }
    EXPECT_FALSE(tem_caractere_de_controle(""));
}

// What a screen shows of a stored text: controls, characters that reorder
// or hide text, and stray bytes 0x80 to 0x9F as \xHH, letters and every
// other byte as they are, judged the same at every offset of the eight-byte
// check.
TEST(Utf8, VisibleCopyEscapesWhatCouldDriveATerminal) {
    struct Case {
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"Ana Souza", "Ana Souza"},
        {"\x1B]0;x\x07", "\\x1B]0;x\\x07"}, // a window title
        {"\x1B[2J", "\\x1B[2J"},            // clears the screen
        {std::string(1, '\0'), "\\x00"},
        {"\t\n\r", "\\x09\\x0A\\x0D"},
        {"\x1F\x7F", "\\x1F\\x7F"},
        {"\xC2\x9B", "\\xC2\\x9B"}, // C1 CSI, as UTF-8
        {"\xC2\x80", "\\xC2\\x80"},
        {"\x9B", "\\x9B"}, // C1 CSI, a lone byte
        {"\x80\x9F", "\\x80\\x9F"},
        {"\xC3\x83\xC3\x89\xC3\x87", "\xC3\x83\xC3\x89\xC3\x87"}, // ÃÉÇ
        {"\xE2\x80\x94", "\xE2\x80\x94"},                         // an em dash
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC2\xA0\xC2\xBA", "\xC2\xA0\xC2\xBA"}, // no-break space, º
        {"Jo\xE3o \xC9lio", "Jo\xE3o \xC9lio"},   // Latin-1
        {"\xA0\xFF\xC2", "\xA0\xFF\xC2"},         // invalid, but no C1
        {"\xC2\x41", "\xC2\x41"},
        {"\xE2\x80", "\xE2\\x80"},         // cut short
        {"\xED\xA0\x80", "\xED\xA0\\x80"}, // a surrogate
        {"\xC0\x80", "\xC0\\x80"},         // overlong
        {"a\\x1Bb", "a\\x1Bb"},            // a backslash stays
        // What reorders or hides text, and its neighbours, which do not.
        {"\xE2\x80\xAE", "\\xE2\\x80\\xAE"}, // U+202E, right-to-left override
        {"\xE2\x80\x8B", "\\xE2\\x80\\x8B"}, // U+200B, zero width space
        {"\xE2\x80\x8F", "\\xE2\\x80\\x8F"},
        {"\xE2\x80\xAA", "\\xE2\\x80\\xAA"},
        {"\xE2\x81\xA0", "\\xE2\\x81\\xA0"}, // U+2060, word joiner
        {"\xE2\x81\xA9", "\\xE2\\x81\\xA9"}, // U+2069, pop directional isolate
        {"\xD8\x9C", "\\xD8\\x9C"},          // U+061C, Arabic letter mark
        {"\xEF\xBB\xBF", "\\xEF\\xBB\\xBF"}, // U+FEFF, zero width no-break space
        {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF",
         "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF"},     // U+200A, U+2010, U+2029, U+202F
        {"\xE2\x81\x9F\xE2\x81\xAA", "\xE2\x81\x9F\xE2\x81\xAA"}, // U+205F, U+206A
        {"\xD8\x9B\xD8\xA7", "\xD8\x9B\xD8\xA7"},                 // U+061B, U+0627
        {"\xEF\xBB\xBE\xEF\xBF\xBD", "\xEF\xBB\xBE\xEF\xBF\xBD"}, // U+FEFE, U+FFFD
        {"\xD8\xEF", "\xD8\xEF"},                                 // Latin-1 Ø and ï
        {"\xE2\x80\x99", "\xE2\x80\x99"},                         // D’Ávila's apostrophe
    };
    for (const Case &c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string in = std::string(before, 'a') + c.in + std::string(after, 'b');
                std::string out(tamanho_visivel(in.size()), '?');
                out.resize(static_cast<std::size_t>(copia_visivel(out.data(), in) - out.data()));
                EXPECT_EQ(out, std::string(before, 'a') + c.shown + std::string(after, 'b'))
                    << before << " bytes, then case #" << (&c - cases) << ", then " << after;
            }
        }
    }
}

} // namespace
