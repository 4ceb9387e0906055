#include "utf8.h"

namespace {

bool continuacao(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

std::size_t sequencia_utf8(std::string_view texto) {
    if (texto.empty()) {
        return 0;
    }
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return 1;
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
        return 0;
    }
    if (texto.size() < n || b(1) < menor || b(1) > maior) {
        return 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        if (!continuacao(b(i))) {
            return 0;
        }
    }
    return n;
}

bool utf8_valido(std::string_view texto) {
    while (!texto.empty()) {
        const std::size_t n = sequencia_utf8(texto);
        if (n == 0) {
            return false;
        }
        texto.remove_prefix(n);
    }
    return true;
}
