// UTF-8 as the companion commands need it: names are stored as typed, so a
// register may hold any bytes, and what leaves for a spreadsheet or a screen
// must be told apart from what is not text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed UTF-8 sequence at the start of `texto` (1 to 4),
// or 0 when it does not start with one (a stray continuation byte, an
// overlong form, a surrogate, past U+10FFFF, or cut short). Empty text: 0.
std::size_t sequencia_utf8(std::string_view texto);

// True when the whole text is well-formed UTF-8.
bool utf8_valido(std::string_view texto);

// The text as UTF-8, each byte read as Windows-1252 (what a pt-BR spreadsheet
// saves as plain CSV). The five bytes that code page leaves undefined become
// the control characters of the same number, as Windows itself reads them.
std::string windows1252_para_utf8(std::string_view texto);

// Appends `texto` to `saida` with every byte that starts no well-formed
// sequence written as U+FFFD; the number of bytes so replaced.
std::size_t acrescenta_utf8_valido(std::string &saida, std::string_view texto);

// True when the text holds a control character: a byte below 0x20, DEL, or a
// C1 control (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8). The
// importer refuses them in any value, so the checker warns of them in a
// register, which then could not come back whole from its own export.
bool tem_caractere_de_controle(std::string_view texto);
