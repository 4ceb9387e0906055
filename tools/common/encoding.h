// The encodings a CSV may be read in besides UTF-8, each named by the
// operator (importa_clientes --codificacao=NOME), never guessed: code pages
// of one byte a character, ASCII in their lower half, converted through the
// C library's iconv. The same reading serves the rows of the file and
// --atualizar's comparison of a cell with the stored text read that way.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct codificacao {
    std::string_view nome;       // as messages show it and the option takes it: "windows-1252"
    std::string_view outro_nome; // also taken: "cp1252"
    const char *nome_no_iconv;   // "CP1252"
};

// The encodings --codificacao takes, as its help and its refusal list them.
inline constexpr codificacao codificacoes[] = {
    {"windows-1252", "cp1252", "CP1252"},
    {"iso-8859-1", "latin1", "ISO-8859-1"},
    {"iso-8859-15", "latin9", "ISO-8859-15"},
    {"cp850", "ibm850", "IBM850"},
};
// The misuse of a name that is none of them.
inline constexpr const char *codificacao_desconhecida =
    "codificação desconhecida (use windows-1252 ou cp1252, iso-8859-1 ou latin1, iso-8859-15 ou "
    "latin9, cp850 ou ibm850)";

// The encoding `nome` names, by either of its names, without regard to
// case; null when it names none of codificacoes.
const codificacao *codificacao_de(std::string_view nome);

// One encoding's 256 bytes, each as the UTF-8 of its character, read
// through iconv once: the rows of a file of millions of bytes then cost a
// table lookup a byte.
struct decodificacao {
    const codificacao *de = nullptr;
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<unsigned char, 256> tamanho{}; // bytes of utf8[b]; 0: b is no character there
};

// Fills `d` for `c`. False when iconv cannot convert from it on this
// machine (its conversion module is missing), with iconv_open's errno and
// `d` as it was.
bool prepara_decodificacao(const codificacao &c, decodificacao &d);

// Appends `texto`, read in d's encoding, to `saida` as UTF-8. Returns
// std::string::npos, or the position in `texto` of the first byte that is no
// character of the encoding (windows-1252 leaves five undefined), with
// `saida` then holding what came before it. Throws std::bad_alloc.
std::size_t decodifica_para_utf8(const decodificacao &d, std::string_view texto,
                                 std::string &saida);
