// The name search of the companion commands: a name is found by part of it
// without regard to case or accents, so "erica" finds "Érica Antunes".
//
// Both texts are folded before they are compared: A-Z become a-z, and the
// letters of the Latin-1 range written in UTF-8 (U+00C0 to U+00FF) become
// their base letter in lower case (á à â ã ä å → a, ç → c, ñ → n, ý ÿ → y),
// as does Ÿ (U+0178), the capital of ÿ.
// Letters with no base letter (æ, ð, ø, þ, ß) stay themselves, upper case
// becoming lower (Æ → æ); × and ÷ stay as they are, as does every other
// character. Names are stored as typed, so they may hold bytes that are not
// UTF-8: such a byte stays as it is and matches only itself, never a part of
// a well-formed character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct texto_dobrado {
    std::string bytes;        // the folded text
    std::vector<bool> inicio; // inicio[k]: a character starts at bytes[k]
};

// Folds `texto` into `dobrado`, replacing what it held (its storage is
// reused, so a walk over a million names allocates once).
void dobra_texto(std::string_view texto, texto_dobrado &dobrado);

// True when the folded name holds the folded text `procurado`, starting and
// ending on a character boundary. An empty `procurado` is in every name.
bool contem_texto(const texto_dobrado &nome, std::string_view procurado);
