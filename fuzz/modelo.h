// Simple models of the record image and of the name order, written apart
// from the program's own code, for the fuzz targets to hold it against.
#pragma once

#include "client_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modelo {

struct cliente {
    std::int32_t codigo;
    std::string nome, cpf, dn;
    std::uint64_t renda_bits;
};

inline std::uint64_t le(const std::uint8_t *p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= std::uint64_t{p[i]} << (8 * i);
    }
    return v;
}

// A text field: up to its first zero byte, or its first width-1 bytes.
inline std::string texto(const std::uint8_t *p, std::size_t largura) {
    std::size_t n = 0;
    while (n < largura && p[n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char *>(p), n == largura ? largura - 1 : n);
}

inline cliente decodifica(const std::uint8_t *img) {
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(le(img, 4))), texto(img + 4, 30),
            texto(img + 34, 15), texto(img + 57, 11), le(img + 49, 8)};
}

inline int compara(const std::string &a, const std::string &b) {
    for (std::size_t i = 0;; ++i) {
        int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        x = x >= 'a' && x <= 'z' ? x - 32 : x;
        y = y >= 'a' && y <= 'z' ? y - 32 : y;
        if (x != y || x == 0) {
            return x - y;
        }
    }
}

// The list a file must load into: every whole image, in name order, equal
// names in file order.
inline std::vector<cliente> carga(const std::uint8_t *dados, std::size_t n) {
    std::vector<cliente> lista;
    for (std::size_t i = 0; i + 72 <= n; i += 72) {
        lista.push_back(decodifica(dados + i));
    }
    std::stable_sort(lista.begin(), lista.end(), [](const cliente &a, const cliente &b) {
        return compara(a.nome, b.nome) < 0;
    });
    return lista;
}

inline bool igual(const cli &r, const cliente &m) {
    std::uint64_t bits;
    std::memcpy(&bits, &r.renda, 8);
    return r.codigo == m.codigo && m.nome == r.nome && m.cpf == r.CPF && m.dn == r.dn &&
           bits == m.renda_bits;
}

// Whether the list holds exactly the model's clients, in its order.
inline bool confere(const cli *lista, const std::vector<cliente> &esperada) {
    std::size_t i = 0;
    for (const cli *r = lista; r != nullptr; r = r->prox, ++i) {
        if (i >= esperada.size() || !igual(*r, esperada[i])) {
            return false;
        }
    }
    return i == esperada.size();
}

} // namespace modelo
