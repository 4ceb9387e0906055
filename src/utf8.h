// UTF-8 as the program and the companion commands need it: names are stored
// as typed, so a register may hold any bytes, and what leaves for a
// spreadsheet or a screen must be told apart from what is not text.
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

// The first piece of a text as a screen takes it: a control character (one
// byte below 0x20 or DEL, or the two bytes of a C1 control, as
// tem_caractere_de_controle counts them), one byte that starts no
// well-formed sequence, or a well-formed character other than those.
enum class tipo_de_peca { caractere, controle, invalido };
struct peca_de_texto {
    std::size_t tamanho; // 1 to 4; always 1 for an invalid byte
    tipo_de_peca tipo;
};

// The piece `texto` starts with; `texto` is not empty.
peca_de_texto primeira_peca(std::string_view texto);

// Bytes one escape takes: "\x9B".
inline constexpr std::size_t tamanho_escape = 4;

// Writes `byte` as an escape, a backslash, x and two upper-case hex digits
// ("\x1B"), at `destino`; returns the end.
char *escreve_escape(char *destino, unsigned char byte);

// Room copia_visivel may take for `n` bytes of text: each may be escaped.
constexpr std::size_t tamanho_visivel(std::size_t n) {
    return tamanho_escape * n;
}

// Copies `texto` to `destino` (room for tamanho_visivel(texto.size())
// bytes) as a stored text is shown on a screen, so that it cannot drive the
// terminal: each byte of a control character, and each byte 0x80 to 0x9F
// that is no part of a well-formed sequence (a terminal may take it for a C1
// control), is written as an escape (escreve_escape); every other byte as it
// is: letters (0xC3 0x83 is Ã), and bytes 0xA0 to 0xFF that are no UTF-8
// (Latin-1 names). A backslash stays as it is, so a stored "\x1B" and an
// escaped ESC look alike. Returns the end; cannot fail.
char *copia_visivel(char *destino, std::string_view texto);
