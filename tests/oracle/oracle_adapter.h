// The fuzz targets and the unit tests hold the program against the tests' own
// oracle of the record image and the name order: this turns a program record
// into the oracle's form, to compare.
#pragma once

#include "oracle.h"
#include "register/client_list.h"

#include <cstring>
#include <string>
#include <vector>

namespace adapter {

inline oracle::Record as_record(const cli &r) {
    return {r.codigo, std::string(r.nome, strnlen(r.nome, sizeof r.nome)),
            std::string(r.CPF, strnlen(r.CPF, sizeof r.CPF)), r.renda,
            std::string(r.dn, strnlen(r.dn, sizeof r.dn))};
}

// The list a file must load into: every whole image, in name order, equal
// names in file order.
inline std::vector<oracle::Record> loaded_list(const std::uint8_t *data_bytes, std::size_t n) {
    return oracle::insertion_order(
        oracle::decode_file({reinterpret_cast<const char *>(data_bytes), n}));
}

inline oracle::Record decode_image(const std::uint8_t *img) {
    return oracle::decode({reinterpret_cast<const char *>(img), oracle::image_size});
}

inline bool same(const cli &r, const oracle::Record &m) {
    return as_record(r) == m;
}

// Whether the list holds exactly the expected records, in their order.
inline bool same_list(const cli *list, const std::vector<oracle::Record> &expected) {
    std::size_t i = 0;
    for (const cli *r = list; r != nullptr; r = r->prox, ++i) {
        if (i >= expected.size() || !same(*r, expected[i])) {
            return false;
        }
    }
    return i == expected.size();
}

} // namespace adapter
