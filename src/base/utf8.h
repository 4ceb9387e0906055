// UTF-8 as the program and the companion commands need it: names are stored
// as typed, so a register may hold any bytes, and what leaves for a
// spreadsheet or a screen must be told apart from what is not text.
#pragma once

#include "base/word_bytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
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

// Marks (not zero) when a byte of the word may have to be escaped on a
// screen: its low seven bits below 0x20 (the C0 controls, and 0x80 to 0x9F,
// which a C1 control ends with and a lone byte of it is) or all set (DEL,
// and 0xFF). 0xC2, which a C1 control starts with, need not be looked for:
// the byte after it is one of 0x80 to 0x9F. The lowest mark is exact
// (bytes_abaixo), so it also finds a terminator: a zero byte is marked.
inline std::uint64_t talvez_a_escapar(std::uint64_t palavra) {
    const std::uint64_t baixos = palavra & ~altos;
    return bytes_abaixo(baixos, 0x20) | bytes_abaixo(baixos ^ (uns * 0x7F), 1);
}

// The marks of a word gathered into its low byte: byte i's at bit i. Each
// mark lands alone, so no carry disturbs them.
inline std::uint64_t marcas_em_bits(std::uint64_t marcas) {
    return ((marcas >> 7) * 0x0102040810204080u) >> 56;
}

// The length of the text of a field of `largura` bytes (8 to 63) that a
// first look found may hold a byte to escape: the length when it holds none
// after all (its bytes 0x80 to 0x9F all second bytes of letters, as in
// Ã, 0xC3 0x83), `sem_tamanho` when it may (a sequence of three or four
// bytes with one of them is left to copia_visivel). Eight bytes at a time.
inline constexpr std::size_t sem_tamanho = static_cast<std::size_t>(-1);
std::size_t tamanho_sem_escapes_exato(const char *campo, std::size_t largura);

// A text field of `largura` bytes (8 to 63), read a word at a time within
// it: the length of its text (up to its terminator, or the whole width) when
// nothing in it is to be escaped, so that copia_visivel would copy it as it
// is; `sem_tamanho` when something may be. The report's common case, with
// no call and no branch on the text: the words' marks are gathered into one
// bit per byte of the field, whose lowest is exact; accented capitals, whose
// second bytes are marked, are looked at again by tamanho_sem_escapes_exato.
template <std::size_t largura>
inline std::size_t tamanho_sem_escapes(const char (&campo)[largura]) {
    static_assert(largura >= 8 && largura < 64);
    std::uint64_t bits = std::uint64_t{1} << largura; // no terminator: the whole width
    for (std::size_t i = 0; i < largura; i += 8) {
        // The last word ends at the field's end, over bytes already seen.
        const std::size_t em = i + 8 <= largura ? i : largura - 8;
        bits |= marcas_em_bits(talvez_a_escapar(le_palavra(campo + em))) << em;
    }
    const auto primeiro = static_cast<std::size_t>(std::countr_zero(bits));
    return primeiro == largura || campo[primeiro] == '\0'
               ? primeiro
               : tamanho_sem_escapes_exato(campo, largura);
}
