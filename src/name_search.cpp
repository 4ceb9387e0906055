#include "name_search.h"

#include "utf8.h"

#include <cstring>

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

void acrescenta(texto_dobrado &destino, std::string_view caractere) {
    destino.bytes += caractere;
    destino.inicio.push_back(true);
    destino.inicio.resize(destino.bytes.size(), false);
}

// One well-formed character of `n` bytes at the start of `texto`.
void dobra_caractere(std::string_view texto, std::size_t n, texto_dobrado &destino) {
    const auto c = static_cast<unsigned char>(texto[0]);
    if (n == 1) {
        const char letra = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : texto[0];
        acrescenta(destino, {&letra, 1});
        return;
    }
    if (c != 0xC3) {
        acrescenta(destino, texto.substr(0, n));
        return;
    }
    const auto segundo = static_cast<unsigned char>(texto[1]);
    const char base = latin1[segundo - 0x80];
    if (base == mantem) {
        acrescenta(destino, texto.substr(0, 2));
    } else if (base == minuscula) {
        // Upper and lower case of these letters are 0x20 apart.
        const char par[2] = {texto[0], static_cast<char>(segundo + 0x20)};
        acrescenta(destino, {par, 2});
    } else {
        acrescenta(destino, {&base, 1});
    }
}

bool e_inicio(const texto_dobrado &nome, std::size_t k) {
    return k == nome.bytes.size() || nome.inicio[k];
}

} // namespace

void dobra_texto(std::string_view texto, texto_dobrado &destino) {
    destino.bytes.clear();
    destino.inicio.clear();
    while (!texto.empty()) {
        const std::size_t n = sequencia_utf8(texto);
        if (n == 0) {
            acrescenta(destino, texto.substr(0, 1));
            texto.remove_prefix(1);
        } else {
            dobra_caractere(texto, n, destino);
            texto.remove_prefix(n);
        }
    }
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
