#include "base/utf8.h"

#include "base/word_bytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool continuacao(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// How a sequence starts: the length its lead byte announces (0 for a byte
// that leads none) and how many of its first bytes are well-formed.
struct inicio_de_sequencia {
    std::size_t anunciado = 0;
    std::size_t bem_formados = 0;
};

inicio_de_sequencia examina_sequencia(std::string_view texto) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return {1, 1};
    }
    std::size_t n = 0;
    unsigned char menor = 0x80; // bounds of the second byte, which rule out
    unsigned char maior = 0xBF; // overlong forms, surrogates and > U+10FFFF
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        menor = c == 0xE0 ? 0xA0 : 0x80;
        maior = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        menor = c == 0xF0 ? 0x90 : 0x80;
        maior = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    std::size_t k = 1;
    if (k < texto.size() && b(1) >= menor && b(1) <= maior) {
        ++k;
        while (k < n && k < texto.size() && continuacao(b(k))) {
            ++k;
        }
    }
    return {n, k};
}

} // namespace

std::size_t sequencia_utf8(std::string_view texto) {
    if (texto.empty()) {
        return 0;
    }
    const auto s = examina_sequencia(texto);
    return s.anunciado != 0 && s.bem_formados == s.anunciado ? s.anunciado : 0;
}

namespace {

// Eight bytes at a time, the last ones as the end of a word overlapping the
// one before: three fields of a million rows pass here on an export.
bool so_ascii(std::string_view texto) {
    const std::size_t n = texto.size();
    if (n < 8) {
        unsigned char alto = 0;
        for (const char c : texto) {
            alto |= static_cast<unsigned char>(c);
        }
        return alto < 0x80;
    }
    std::uint64_t alto = le_palavra(texto.data() + n - 8);
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        alto |= le_palavra(texto.data() + i);
    }
    return (alto & altos) == 0;
}

// Whether a text with some byte that is not ASCII is well-formed UTF-8.
bool resto_valido(std::string_view texto) {
    const char *s = texto.data();
    const std::size_t n = texto.size();
    const auto nao_ascii = [s](std::size_t em) { return le_palavra(s + em) & altos; };
    std::size_t i = 0;
    while (i < n) {
        // Over the ASCII bytes eight at a time, to the next byte that is not
        // ASCII; the last ones as the end of a word overlapping the bytes
        // already seen.
        if (i + 8 <= n) {
            const std::uint64_t a = nao_ascii(i);
            if (a == 0) {
                i += 8;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(a)) / 8;
        } else if (n >= 8) {
            const std::uint64_t a = nao_ascii(n - 8) & (~std::uint64_t{0} << (8 * (i - (n - 8))));
            if (a == 0) {
                return true;
            }
            i = n - 8 + static_cast<std::size_t>(std::countr_zero(a)) / 8;
        } else {
            while (i < n && static_cast<unsigned char>(s[i]) < 0x80) {
                ++i;
            }
            if (i == n) {
                return true;
            }
        }
        // A letter of Latin-1 (two bytes) is seen here; the rarer forms are
        // left to sequencia_utf8.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n &&
            continuacao(static_cast<unsigned char>(s[i + 1]))) {
            i += 2;
            continue;
        }
        const std::size_t k = sequencia_utf8(texto.substr(i));
        if (k == 0) {
            return false;
        }
        i += k;
    }
    return true;
}

} // namespace

conteudo_utf8 classifica_utf8(std::string_view texto) {
    if (so_ascii(texto)) {
        return conteudo_utf8::ascii; // most fields of a register
    }
    return resto_valido(texto) ? conteudo_utf8::multibyte : conteudo_utf8::invalido;
}

exame_utf8 examina_utf8(std::string_view texto) {
    exame_utf8 e;
    std::size_t i = 0;
    while (i < texto.size() && !e.mistura()) {
        if (static_cast<unsigned char>(texto[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = sequencia_utf8(texto.substr(i));
        if (n == 0) {
            e.primeiro_invalido = std::min(e.primeiro_invalido, i);
            ++i;
        } else {
            e.primeiro_multibyte = std::min(e.primeiro_multibyte, i);
            i += n;
        }
    }
    return e;
}

namespace {

// How many bytes one U+FFFD stands for at the start of `texto`, which starts
// no well-formed sequence: the well-formed start of a sequence cut short, or
// one byte, as the Unicode standard recommends and most decoders do.
std::size_t subparte_invalida(std::string_view texto) {
    const auto s = examina_sequencia(texto);
    return s.bem_formados > 1 ? s.bem_formados : 1;
}

} // namespace

std::size_t acrescenta_utf8_valido(std::string &saida, std::string_view texto) {
    std::size_t trocados = 0;
    while (!texto.empty()) {
        const std::size_t n = sequencia_utf8(texto);
        if (n == 0) {
            saida += "\xEF\xBF\xBD";
            ++trocados;
            texto.remove_prefix(subparte_invalida(texto));
        } else {
            saida.append(texto.data(), n);
            texto.remove_prefix(n);
        }
    }
    return trocados;
}

namespace {

// Where the noncharacter at or after `desde` starts, or npos. Both begin
// 0xEF 0xBF, which no other character of the text ends with.
std::size_t proximo_nao_caractere(std::string_view texto, std::size_t desde) {
    for (std::size_t i = texto.find("\xEF\xBF", desde); i != std::string_view::npos;
         i = texto.find("\xEF\xBF", i + 1)) {
        if (i + 2 < texto.size() && (texto[i + 2] == '\xBE' || texto[i + 2] == '\xBF')) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

bool tem_nao_caractere(std::string_view texto) {
    return proximo_nao_caractere(texto, 0) != std::string_view::npos;
}

std::size_t troca_nao_caracteres(std::string &texto) {
    std::size_t trocados = 0;
    for (std::size_t i = proximo_nao_caractere(texto, 0); i != std::string::npos;
         i = proximo_nao_caractere(texto, i + 3)) {
        texto[i + 2] = '\xBD';
        ++trocados;
    }
    return trocados;
}

namespace {

// Whether some byte of the word is below `limite` (at most 0x80).
bool tem_byte_abaixo(std::uint64_t palavra, std::uint64_t limite) {
    return bytes_abaixo(palavra, limite) != 0;
}

// Whether a byte of the word may begin a control character: below 0x20,
// 0x7F, or 0xC2, the first byte of U+0080..U+009F.
bool talvez_controle(std::uint64_t palavra) {
    return tem_byte_abaixo(palavra, 0x20) || tem_byte_abaixo(palavra ^ (uns * 0x7F), 1) ||
           tem_byte_abaixo(palavra ^ (uns * 0xC2), 1);
}

// Bytes of the control character `texto` starts with (1 or 2), or 0: the
// one rule for what a control character is, behind both the check and the
// screens' escapes.
std::size_t controle_no_inicio(std::string_view texto) {
    const auto c = static_cast<unsigned char>(texto[0]);
    if (c < 0x20 || c == 0x7F) {
        return 1;
    }
    if (c == 0xC2 && texto.size() > 1) {
        const auto seguinte = static_cast<unsigned char>(texto[1]);
        return seguinte >= 0x80 && seguinte < 0xA0 ? 2 : 0;
    }
    return 0;
}

// Bytes of the `formato` character `texto` starts with (2 or 3), or 0:
// U+061C (0xD8 0x9C), U+200B to U+200F and U+202A to U+202E (0xE2 0x80 ..),
// U+2060 to U+2069 (0xE2 0x81 ..), U+FEFF (0xEF 0xBB 0xBF).
std::size_t formato_no_inicio(std::string_view texto) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    const auto entre = [](unsigned char c, unsigned char de, unsigned char ate) {
        return c >= de && c <= ate;
    };
    if (texto.size() >= 2 && b(0) == 0xD8 && b(1) == 0x9C) {
        return 2;
    }
    if (texto.size() < 3) {
        return 0;
    }
    const bool sim =
        (b(0) == 0xE2 && b(1) == 0x80 && (entre(b(2), 0x8B, 0x8F) || entre(b(2), 0xAA, 0xAE))) ||
        (b(0) == 0xE2 && b(1) == 0x81 && entre(b(2), 0xA0, 0xA9)) ||
        (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF);
    return sim ? 3 : 0;
}

} // namespace

bool tem_caractere_de_controle(std::string_view texto) {
    // Eight bytes at a time up to the first word that may hold one: an
    // import checks every value of a million rows.
    std::size_t i = 0;
    for (; i + 8 <= texto.size(); i += 8) {
        if (talvez_controle(le_palavra(texto.data() + i))) {
            break;
        }
    }
    for (; i < texto.size(); ++i) {
        if (controle_no_inicio(texto.substr(i)) != 0) {
            return true;
        }
    }
    return false;
}

peca_de_texto primeira_peca(std::string_view texto) {
    if (const std::size_t n = controle_no_inicio(texto); n != 0) {
        return {n, tipo_de_peca::controle};
    }
    if (const std::size_t n = formato_no_inicio(texto); n != 0) {
        return {n, tipo_de_peca::formato};
    }
    const std::size_t n = sequencia_utf8(texto);
    return n == 0 ? peca_de_texto{1, tipo_de_peca::invalido}
                  : peca_de_texto{n, tipo_de_peca::caractere};
}

char *escreve_escape(char *destino, unsigned char byte) {
    constexpr const char *hexa = "0123456789ABCDEF";
    destino[0] = '\\';
    destino[1] = 'x';
    destino[2] = hexa[byte >> 4];
    destino[3] = hexa[byte & 0xF];
    return destino + tamanho_escape;
}

namespace {

// The bytes of a word that decide whether a text may go to a screen as it
// is, one exact mark each (bits 7, 15, ..., 63): the C0 controls and DEL,
// the bytes 0x80 to 0x9F, the leads 0xC3 to 0xDF of the two-byte letters
// but 0xD8 (which U+061C starts with), and 0xEF (U+FEFF's) with 0xFF. No
// mark depends on another byte, so no carry crosses bytes.
struct marcas_de_tela {
    std::uint64_t controles;
    std::uint64_t de_80_a_9f;
    std::uint64_t lideres;
    std::uint64_t ef_ou_ff;
};

// The high bit of each byte of the word equal to `byte`, exactly: the sum
// of a byte's low seven bits and 0x7F carries into its high bit unless they
// are all clear, and never into the next byte.
std::uint64_t iguais_a(std::uint64_t palavra, unsigned char byte) {
    const std::uint64_t x = palavra ^ (uns * byte);
    return ~(((x & ~altos) + uns * 0x7F) | x) & altos;
}

marcas_de_tela marca_bytes(std::uint64_t palavra) {
    const std::uint64_t alto = palavra & altos;
    const std::uint64_t baixos = palavra & ~altos;
    const std::uint64_t desde_20 = (baixos + uns * 0x60) & altos; // low seven bits >= 0x20
    // DEL, 0xEF and 0xFF
    const std::uint64_t todos = (baixos_com_o_alto_no_bit_4(palavra) + uns * 0x01) & altos;
    const std::uint64_t desde_3 = ((palavra & (uns * 0x1F)) + uns * 0x7D) & altos;
    return {~alto & (~desde_20 | todos) & altos, alto & ~desde_20,
            alto & (palavra << 1) & ~(palavra << 2) & desde_3 & ~iguais_a(palavra, 0xD8),
            alto & todos};
}

// Whether no byte of `texto` may have to be escaped: no control, no byte
// 0x80 to 0x9F and no 0xEF (nor 0xFF, which the word's look takes along),
// eight bytes at a time, the last ones as the end of a word overlapping the
// one before. Every `formato` character holds one of those bytes.
bool nada_a_escapar(std::string_view texto) {
    const char *s = texto.data();
    const std::size_t n = texto.size();
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if ((c & 0x7F) < 0x20 || (c & 0x7F) == 0x7F || c == 0xEF) {
                return false;
            }
        }
        return true;
    }
    std::uint64_t marcas = talvez_a_escapar(le_palavra(s + n - 8));
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        marcas |= talvez_a_escapar(le_palavra(s + i));
    }
    return marcas == 0;
}

} // namespace

std::size_t tamanho_sem_escapes_exato(const char *campo, std::size_t largura) {
    std::uint64_t controles = std::uint64_t{1} << largura; // no terminator: the whole width
    std::uint64_t de_80_a_9f = 0;
    std::uint64_t lideres = 0;
    std::uint64_t ef_ou_ff = 0;
    for (std::size_t i = 0; i < largura; i += 8) {
        const std::size_t em = i + 8 <= largura ? i : largura - 8;
        const marcas_de_tela m = marca_bytes(le_palavra(campo + em));
        controles |= marcas_em_bits(m.controles) << em;
        de_80_a_9f |= marcas_em_bits(m.de_80_a_9f) << em;
        lideres |= marcas_em_bits(m.lideres) << em;
        ef_ou_ff |= marcas_em_bits(m.ef_ou_ff) << em;
    }
    // The first control must be the terminator (or the field's end), every
    // byte 0x80 to 0x9F before it must follow a lead, and no 0xEF (nor
    // 0xFF, which copia_visivel then copies as it is) may come before it.
    const auto primeiro = static_cast<std::size_t>(std::countr_zero(controles));
    const std::uint64_t antes = (std::uint64_t{1} << primeiro) - 1;
    const bool limpo = (primeiro == largura || campo[primeiro] == '\0') &&
                       (((de_80_a_9f & ~(lideres << 1)) | ef_ou_ff) & antes) == 0;
    return limpo ? primeiro : sem_tamanho;
}

char *copia_visivel(char *destino, std::string_view texto) {
    if (nada_a_escapar(texto)) {
        // An empty view may have no data at all, which memcpy may not take.
        if (!texto.empty()) {
            std::memcpy(destino, texto.data(), texto.size());
        }
        return destino + texto.size();
    }
    while (!texto.empty()) {
        const auto c = static_cast<unsigned char>(texto[0]);
        if (c >= 0x20 && c < 0x7F) {
            *destino++ = static_cast<char>(c);
            texto.remove_prefix(1);
            continue;
        }
        // A letter of Latin-1 or beyond in two bytes (0xC3 0x83 is Ã): no
        // control, whatever its second byte; those led by 0xD8 hold U+061C.
        if (c >= 0xC3 && c <= 0xDF && c != 0xD8 && texto.size() > 1 &&
            continuacao(static_cast<unsigned char>(texto[1]))) {
            std::memcpy(destino, texto.data(), 2);
            destino += 2;
            texto.remove_prefix(2);
            continue;
        }
        const peca_de_texto peca = primeira_peca(texto);
        if (peca.tipo == tipo_de_peca::controle || peca.tipo == tipo_de_peca::formato ||
            (peca.tipo == tipo_de_peca::invalido && c >= 0x80 && c < 0xA0)) {
            for (std::size_t i = 0; i < peca.tamanho; ++i) {
                destino = escreve_escape(destino, static_cast<unsigned char>(texto[i]));
            }
        } else {
            std::memcpy(destino, texto.data(), peca.tamanho);
            destino += peca.tamanho;
        }
        texto.remove_prefix(peca.tamanho);
    }
    return destino;
}

std::string texto_visivel(std::string_view texto) {
    std::string visivel(tamanho_visivel(texto.size()), '\0');
    visivel.resize(static_cast<std::size_t>(copia_visivel(visivel.data(), texto) - visivel.data()));
    return visivel;
}
