// A second, deliberately plain account of the client file and of the list
// order, written apart from the program's own code, for the tests, the
// fuzzers and the checks to hold the program against. Header-only and
// standard library only, so that every harness can include it.
//
// The record image is 72 bytes, packed and little-endian:
//   0 codigo (int32) | 4 nome[30] | 34 CPF[15] | 49 renda (binary64)
//   | 57 dn[11] | 68 link slot (4 bytes, no meaning)
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

inline constexpr std::size_t image_size = 72;

// Where each field of the image starts, and the widths of the text fields.
inline constexpr std::size_t codigo_at = 0;
inline constexpr std::size_t nome_at = 4, nome_width = 30;
inline constexpr std::size_t cpf_at = 34, cpf_width = 15;
inline constexpr std::size_t renda_at = 49;
inline constexpr std::size_t dn_at = 57, dn_width = 11;
inline constexpr std::size_t link_at = 68;

struct Record {
    std::int32_t codigo = 0;
    std::string nome, cpf;
    double renda = 0;
    std::string dn;
};

// Field by field, `renda` by its bits: a NaN read back equals itself.
inline bool operator==(const Record &a, const Record &b) {
    return a.codigo == b.codigo && a.nome == b.nome && a.cpf == b.cpf &&
           std::bit_cast<std::uint64_t>(a.renda) == std::bit_cast<std::uint64_t>(b.renda) &&
           a.dn == b.dn;
}

inline std::ostream &operator<<(std::ostream &os, const Record &r) {
    return os << "{" << r.codigo << ", \"" << r.nome << "\", \"" << r.cpf << "\", " << r.renda
              << ", \"" << r.dn << "\"}";
}

namespace detail {

inline void put_le(std::string &image, std::size_t at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
}

inline std::uint64_t get_le(std::string_view image, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(image[at + i])} << (8 * i);
    }
    return value;
}

// A text longer than its field is cut to the field; one exactly as wide is
// left without terminator (how a damaged register is built on purpose).
inline void put_text(std::string &image, std::size_t at, std::size_t width, std::string_view text) {
    const std::string_view kept = text.substr(0, std::min(text.size(), width));
    image.replace(at, kept.size(), kept);
}

// Up to the first zero byte; a field with none is cut at width-1, as the
// program cuts it on loading.
inline std::string get_text(std::string_view image, std::size_t at, std::size_t width) {
    const std::string_view field = image.substr(at, width);
    const std::size_t end = field.find('\0');
    return std::string(field.substr(0, end == std::string_view::npos ? width - 1 : end));
}

inline unsigned char upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

} // namespace detail

// The 72-byte image: zeros after each text and in the link slot.
inline std::string encode(const Record &r) {
    std::string image(image_size, '\0');
    detail::put_le(image, codigo_at, static_cast<std::uint32_t>(r.codigo), 4);
    detail::put_text(image, nome_at, nome_width, r.nome);
    detail::put_text(image, cpf_at, cpf_width, r.cpf);
    detail::put_le(image, renda_at, std::bit_cast<std::uint64_t>(r.renda), 8);
    detail::put_text(image, dn_at, dn_width, r.dn);
    return image;
}

// One image of at least 72 bytes; what follows byte 71 is ignored.
inline Record decode(std::string_view image) {
    Record r;
    r.codigo =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(detail::get_le(image, codigo_at, 4)));
    r.nome = detail::get_text(image, nome_at, nome_width);
    r.cpf = detail::get_text(image, cpf_at, cpf_width);
    r.renda = std::bit_cast<double>(detail::get_le(image, renda_at, 8));
    r.dn = detail::get_text(image, dn_at, dn_width);
    return r;
}

// Every complete image, in file order; a short tail is dropped.
inline std::vector<Record> decode_file(std::string_view bytes) {
    std::vector<Record> records;
    records.reserve(bytes.size() / image_size);
    for (std::size_t at = 0; at + image_size <= bytes.size(); at += image_size) {
        records.push_back(decode(bytes.substr(at, image_size)));
    }
    return records;
}

inline std::string encode_all(const std::vector<Record> &records) {
    std::string bytes;
    bytes.reserve(records.size() * image_size);
    for (const Record &r : records) {
        bytes += encode(r);
    }
    return bytes;
}

// The list's order: byte by byte as unsigned, a-z taken as A-Z; a text that
// ends first (at its end or at a zero byte) comes first.
inline bool name_less(std::string_view a, std::string_view b) {
    for (std::size_t i = 0;; ++i) {
        const unsigned x = i < a.size() ? detail::upper(a[i]) : 0U;
        const unsigned y = i < b.size() ? detail::upper(b[i]) : 0U;
        if (x != y) {
            return x < y;
        }
        if (x == 0) {
            return false;
        }
    }
}

// The order repeated ordered insertion gives: by name, equal names in the
// order they were inserted.
inline std::vector<Record> insertion_order(std::vector<Record> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &a, const Record &b) { return name_less(a.nome, b.nome); });
    return records;
}

} // namespace oracle
