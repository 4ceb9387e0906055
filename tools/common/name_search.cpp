#include "common/name_search.h"

#include "base/utf8.h"

#include <string_view>

namespace {

// What the second byte of "\xC3?" (U+00C0 to U+00FF) folds to: a base
// letter, or 0 for a character kept as itself in lower case, or 1 for one
// kept exactly as it is.
constexpr char mantem = 1;
constexpr char minuscula = 0;
constexpr char latin1[64] = {
    // U+00C0 À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    'a', 'a', 'a', 'a', 'a', 'a', minuscula, 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    // U+00D0 Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    minuscula, 'n', 'o', 'o', 'o', 'o', 'o', mantem, minuscula, 'u', 'u', 'u', 'u', 'y', minuscula,
    mantem,
    // U+00E0 à á â ã ä å æ ç è é ê ë ì í î ï
    'a', 'a', 'a', 'a', 'a', 'a', mantem, 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    // U+00F0 ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    mantem, 'n', 'o', 'o', 'o', 'o', 'o', mantem, mantem, 'u', 'u', 'u', 'u', 'y', mantem, 'y'};

// Writes folded characters in place: a folded text is never longer than the
// text it comes from, so both strings are sized once.
struct escrita {
    texto_dobrado &dobrado;
    std::size_t n = 0;

    void poe(const char *caractere, std::size_t tamanho) {
        for (std::size_t k = 0; k < tamanho; ++k) {
            dobrado.bytes[n + k] = caractere[k];
            dobrado.inicio[n + k] = k == 0 ? 1 : 0;
        }
        n += tamanho;
    }
};

char minuscula_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Ÿ, U+0178: the capital of ÿ lies outside the range, past U+00FF.
constexpr char y_maiusculo_com_trema[] = "\xC5\xB8";

// One well-formed character of `n` bytes, 2 to 4, at `texto`.
void dobra_caractere(const char *texto, std::size_t n, escrita &saida) {
    if (std::string_view(texto, n) == y_maiusculo_com_trema) {
        saida.poe("y", 1);
        return;
    }
    if (static_cast<unsigned char>(texto[0]) != 0xC3) {
        saida.poe(texto, n);
        return;
    }
    const auto segundo = static_cast<unsigned char>(texto[1]);
    const char base = latin1[segundo - 0x80];
    if (base == mantem) {
        saida.poe(texto, 2);
    } else if (base == minuscula) {
        // Upper and lower case of these letters are 0x20 apart.
        const char par[2] = {texto[0], static_cast<char>(segundo + 0x20)};
        saida.poe(par, 2);
    } else {
        saida.poe(&base, 1);
    }
}

bool e_inicio(const texto_dobrado &nome, std::size_t k) {
    return k == nome.bytes.size() || nome.inicio[k] != 0;
}

} // namespace

void dobra_texto(std::string_view texto, texto_dobrado &dobrado) {
    dobrado.bytes.resize(texto.size());
    dobrado.inicio.resize(texto.size());
    escrita saida{dobrado};
    std::size_t i = 0;
    while (i < texto.size()) {
        if (static_cast<unsigned char>(texto[i]) < 0x80) {
            const char letra = minuscula_ascii(texto[i]);
            saida.poe(&letra, 1);
            ++i;
            continue;
        }
        const std::size_t n = sequencia_utf8(texto.substr(i));
        if (n == 0) {
            saida.poe(texto.data() + i, 1);
            ++i;
        } else {
            dobra_caractere(texto.data() + i, n, saida);
            i += n;
        }
    }
    dobrado.bytes.resize(saida.n);
    dobrado.inicio.resize(saida.n);
}

bool contem_texto(const texto_dobrado &nome, std::string_view procurado) {
    const std::string_view bytes = nome.bytes;
    for (std::size_t k = bytes.find(procurado); k != std::string_view::npos;
         k = bytes.find(procurado, k + 1)) {
        if (e_inicio(nome, k) && e_inicio(nome, k + procurado.size())) {
            return true;
        }
    }
    return false;
}
