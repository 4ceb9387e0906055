// Reads from standard input: single keys, lines and numbers.
//
// One buffer serves every read, so keys and lines are taken in the order they
// were typed. A line read waits in the terminal's line mode, with its echo and
// editing; a key read switches to single-key mode for that one key. When
// standard input is not a terminal a key is the next byte and a line ends at
// "\n".
//
// A line read drops the escape sequences the editing keys send (ESC [, its
// parameter and intermediate bytes and a final byte 0x40 to 0x7E; ESC O and
// one byte): the terminal's line editing leaves an arrow key's ESC [ D in
// the line, and no entry means it. Any other byte of the line is kept.
//
// When input ends, the console is lost or an ending signal arrives, the read
// throws `entrada_encerrada`: the dialogues have no way to go on, and the
// driver ends the run in order.
//
// When the run is stopped (Ctrl-Z) and continued while a read waits, the
// shell has written over the screen: a line read writes its prompt's last
// line again, and a key read shows what its caller gives (by default the
// same last line). A read that finds its bytes already typed shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

struct entrada_encerrada {};

// What an escape sequence (an arrow, a function key) reads as: one keystroke
// that is no digit, no letter and no 's'.
constexpr int tecla_especial = 0x1B;

// What a key read shows again when the run is continued after a stop while
// the key is awaited: it writes the whole screen the key belongs to, as its
// caller drew it (escreve, clrscr); the read writes it out. Null: the text
// written since the last "\n", the pending prompt, is written again.
using redesenho = void (*)();

// One keystroke, without echo. A key that sends several bytes (an escape
// sequence, a UTF-8 character) is read whole and returns its first byte, or
// `tecla_especial` for an escape sequence. `redesenha` as above.
int getch(redesenho redesenha = nullptr);

// As getch, and the key is shown at the cursor.
int getche(redesenho redesenha = nullptr);

// Waits for one keystroke, as getch, for an operator who only has to read
// what is on the screen. True when input ended instead (the end of input, a
// lost console or an ending signal): that counts as the key, as there is
// nothing more to wait for.
bool espera_tecla();

// One line, without its "\n": at most tamanho-1 bytes and a zero byte. A
// longer line is cut where no UTF-8 character is split, and its rest is
// dropped.
void gets(char *destino, std::size_t tamanho);

// One decimal integer, 32-bit, alone on its line but for blanks; blank lines
// are skipped. Anything else on the line gives no number. The line is read
// here and converted by `converte_inteiro` (numbers.h).
std::optional<std::int32_t> le_inteiro();

// One finite decimal number (digits, optional point and digits, optional
// exponent), alone on its line but for blanks; blank lines are skipped. The
// line is read here and converted by `converte_real` (numbers.h).
std::optional<double> le_real();

// How many bytes of `linha` to keep so that at most `limite` bytes remain and
// no UTF-8 character is cut in two.
std::size_t corte_utf8(std::string_view linha, std::size_t limite);

} // namespace console
