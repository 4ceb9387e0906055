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

// What a text is as UTF-8: ASCII alone, well-formed UTF-8 with some
// character of more than one byte, or not well-formed.
enum class conteudo_utf8 { ascii, multibyte, invalido };
conteudo_utf8 classifica_utf8(std::string_view texto);

// True when the whole text is well-formed UTF-8.
inline bool utf8_valido(std::string_view texto) {
    return classifica_utf8(texto) != conteudo_utf8::invalido;
}

// Where the first byte that starts no well-formed UTF-8 sequence is, and
// the first well-formed sequence of more than one byte (npos: none); the
// walk stops once both are found. A file holding both mixes two encodings.
struct exame_utf8 {
    std::size_t primeiro_invalido = std::string_view::npos;
    std::size_t primeiro_multibyte = std::string_view::npos;
    bool mistura() const {
        return primeiro_invalido != std::string_view::npos &&
               primeiro_multibyte != std::string_view::npos;
    }
};
exame_utf8 examina_utf8(std::string_view texto);

// Appends `texto` to `saida` with every byte that starts no well-formed
// sequence written as U+FFFD; the number of bytes so replaced.
std::size_t acrescenta_utf8_valido(std::string &saida, std::string_view texto);

// The two noncharacters a spreadsheet's XML refuses, U+FFFE and U+FFFF
// (0xEF 0xBF 0xBE and 0xEF 0xBF 0xBF): well-formed UTF-8, but no character
// of any text. True when the text holds one.
bool tem_nao_caractere(std::string_view texto);

// Writes each of those two in `texto` as U+FFFD, as long as they are, in
// place; returns how many there were.
std::size_t troca_nao_caracteres(std::string &texto);

// True when the text holds a control character: a byte below 0x20, DEL, or a
// C1 control (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8). The
// importer refuses them in any value, so the checker warns of them in a
// register, which then could not come back whole from its own export.
bool tem_caractere_de_controle(std::string_view texto);

// The first piece of a text as a screen takes it: a control character (one
// byte below 0x20 or DEL, or the two bytes of a C1 control, as
// tem_caractere_de_controle counts them), a character that reorders or
// hides text on a screen (`formato`: the bidirectional controls and the
// invisible format characters U+061C, U+200B to U+200F, U+202A to U+202E,
// U+2060 to U+2069 and U+FEFF, two or three bytes), one byte that starts no
// well-formed sequence, or a well-formed character other than those.
enum class tipo_de_peca { caractere, controle, formato, invalido };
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
// terminal nor reorder the line around it: each byte of a control character
// or of a `formato` character (U+202E would show the CPF after a name
// backwards), and each byte 0x80 to 0x9F that is no part of a well-formed
// sequence (a terminal may take it for a C1 control), is written as an
// escape (escreve_escape); every other byte as it is: letters (0xC3 0x83 is
// Ã), and bytes 0xA0 to 0xFF that are no UTF-8 (Latin-1 names). A backslash
// stays as it is, so a stored "\x1B" and an escaped ESC look alike. Returns
// the end; cannot fail.
char *copia_visivel(char *destino, std::string_view texto);

// copia_visivel's copy as a string, for messages that quote a stored text
// or one about to be stored. Throws std::bad_alloc.
std::string texto_visivel(std::string_view texto);

// A byte's low seven bits with its high bit also in bit 4, in each byte of
// the word: 0x7F for exactly DEL, 0xEF and 0xFF.
inline std::uint64_t baixos_com_o_alto_no_bit_4(std::uint64_t palavra) {
    return (palavra & ~altos) | ((palavra >> 3) & (uns * 0x10));
}

// Marks (not zero) when a byte of the word may have to be escaped on a
// screen: its low seven bits below 0x20 (the C0 controls, and 0x80 to 0x9F,
// which a C1 control ends with and a lone byte of it is), DEL, 0xFF, or
// 0xEF, which U+FEFF starts with. 0xC2, which a C1 control starts with,
// need not be looked for: the byte after it is one of 0x80 to 0x9F; nor
// need the other `formato` characters: each holds one of those too. The
// lowest mark is exact (bytes_abaixo), so it also finds a terminator: a
// zero byte is marked.
inline std::uint64_t talvez_a_escapar(std::uint64_t palavra) {
    const std::uint64_t baixos = palavra & ~altos;
    return bytes_abaixo(baixos, 0x20) |
           bytes_abaixo(baixos_com_o_alto_no_bit_4(palavra) ^ (uns * 0x7F), 1);
}

// The marks of a word gathered into its low byte: byte i's at bit i. Each
// mark lands alone, so no carry disturbs them.
inline std::uint64_t marcas_em_bits(std::uint64_t marcas) {
    return ((marcas >> 7) * 0x0102040810204080u) >> 56;
}

// The length of the text of a field of `largura` bytes (8 to 63) that a
// first look found may hold a byte to escape: the length when it holds none
// after all (its bytes 0x80 to 0x9F all second bytes of letters, as in
// Ã, 0xC3 0x83, and no 0xEF), `sem_tamanho` when it may (a sequence of
// three or four bytes with one of them, a 0xEF, and the two-byte sequences
// led by 0xD8, among them U+061C, are left to copia_visivel). Eight bytes at
// a time.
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
