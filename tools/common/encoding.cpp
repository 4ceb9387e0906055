#include "common/encoding.h"

#include <cstdint>
#include <iconv.h>

namespace {

bool mesmo_nome(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto minuscula = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (minuscula(a[i]) != minuscula(b[i])) {
            return false;
        }
    }
    return true;
}

// The UTF-8 of byte `b` read by `conversor` into `utf8` (room for 4);
// its length, or 0 when iconv refuses it. The conversor is left in its
// initial state.
std::size_t converte_byte(iconv_t conversor, unsigned char b, char *utf8) {
    char entrada = static_cast<char>(b);
    char *de = &entrada;
    std::size_t resta_de = 1;
    char *para = utf8;
    std::size_t resta_para = 4;
    const std::size_t feito = iconv(conversor, &de, &resta_de, &para, &resta_para);
    iconv(conversor, nullptr, nullptr, nullptr, nullptr);
    if (feito == static_cast<std::size_t>(-1) || resta_de != 0) {
        return 0;
    }
    return static_cast<std::size_t>(para - utf8);
}

} // namespace

const codificacao *codificacao_de(std::string_view nome) {
    for (const codificacao &c : codificacoes) {
        if (mesmo_nome(nome, c.nome) || mesmo_nome(nome, c.outro_nome)) {
            return &c;
        }
    }
    return nullptr;
}

bool prepara_decodificacao(const codificacao &c, decodificacao &d) {
    const iconv_t conversor = iconv_open("UTF-8", c.nome_no_iconv);
    if (reinterpret_cast<std::intptr_t>(conversor) == -1) { // (iconv_t)-1: no such conversion
        return false;
    }
    d.de = &c;
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        d.tamanho[b] = static_cast<unsigned char>(converte_byte(conversor, byte, d.utf8[b].data()));
    }
    iconv_close(conversor);
    return true;
}

std::size_t decodifica_para_utf8(const decodificacao &d, std::string_view texto,
                                 std::string &saida) {
    saida.reserve(saida.size() + texto.size() + texto.size() / 8);
    std::size_t i = 0;
    while (i < texto.size()) {
        // A run of ASCII, the same in every one of them, copied whole.
        std::size_t fim = i;
        while (fim < texto.size() && static_cast<unsigned char>(texto[fim]) < 0x80) {
            ++fim;
        }
        saida.append(texto.data() + i, fim - i);
        if (fim == texto.size()) {
            break;
        }
        const auto b = static_cast<unsigned char>(texto[fim]);
        if (d.tamanho[b] == 0) {
            return fim;
        }
        saida.append(d.utf8[b].data(), d.tamanho[b]);
        i = fim + 1;
    }
    return std::string::npos;
}
