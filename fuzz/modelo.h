// The fuzz targets hold the program against the tests' own oracle of the
// record image and the name order: this turns a program record into the
// oracle's form, to compare.
#pragma once

#include "client_list.h"
#include "oracle.h"

#include <cstring>
#include <string>

namespace modelo {

inline oracle::Record como_registro(const cli &r) {
    return {r.codigo, std::string(r.nome, strnlen(r.nome, sizeof r.nome)),
            std::string(r.CPF, strnlen(r.CPF, sizeof r.CPF)), r.renda,
            std::string(r.dn, strnlen(r.dn, sizeof r.dn))};
}

// The list a file must load into: every whole image, in name order, equal
// names in file order.
inline std::vector<oracle::Record> carga(const std::uint8_t *dados, std::size_t n) {
    return oracle::insertion_order(oracle::decode_file({reinterpret_cast<const char *>(dados), n}));
}

inline oracle::Record decodifica(const std::uint8_t *img) {
    return oracle::decode({reinterpret_cast<const char *>(img), oracle::image_size});
}

inline bool igual(const cli &r, const oracle::Record &m) {
    return como_registro(r) == m;
}

} // namespace modelo
