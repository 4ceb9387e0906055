// Distinct 64-bit values, each numbered in the order it first came, in an
// open-addressing hash table: the load's sort counts and ranks the eight-byte
// pieces of names with it (load_order.cpp), where a real register holds a few
// thousand distinct pieces among millions of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class tabela_de_valores {
  public:
    static constexpr std::uint32_t nenhum = UINT32_MAX;

    // A table of 2^`bits` places, which doubles (up to 2^`bits_maximo`) when
    // half of them are taken, so that the searches stay short.
    tabela_de_valores(int bits, int bits_maximo);

    // The number of `v` (0 for the first value that came, 1 for the next...);
    // a new value is added and numbered, unless `limite` values are held
    // already or the table can grow no more: then `nenhum`, nothing added.
    std::uint32_t numero(std::uint64_t v, std::size_t limite) {
        std::size_t s = lugar(v);
        for (; lugares_[s].numero != 0; s = (s + 1) & mascara_) {
            if (lugares_[s].valor == v) {
                return lugares_[s].numero - 1;
            }
        }
        return acrescenta(v, s, limite);
    }

    // Fetches the place where the search for `v` begins into the cache.
    void antecipa(std::uint64_t v) const { __builtin_prefetch(&lugares_[lugar(v)]); }

    // The number of `v`, which the table holds.
    std::uint32_t numero_de(std::uint64_t v) const {
        std::size_t s = lugar(v);
        while (lugares_[s].valor != v || lugares_[s].numero == 0) {
            s = (s + 1) & mascara_;
        }
        return lugares_[s].numero - 1;
    }

    // The values held, by their numbers.
    const std::vector<std::uint64_t> &valores() const { return valores_; }

    // Empties the table, keeping its places.
    void esvazia();

    // Gives the table's storage back; it is used no more after.
    void libera();

  private:
    struct entrada {
        std::uint64_t valor;
        std::uint32_t numero; // the value's number + 1; 0: a free place
    };

    std::size_t lugar(std::uint64_t v) const {
        return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15u) >> deslocamento_);
    }
    std::uint32_t acrescenta(std::uint64_t v, std::size_t s, std::size_t limite);
    bool cresce();

    int bits_;
    int bits_maximo_;
    int deslocamento_;
    std::size_t mascara_;
    std::vector<entrada> lugares_;
    std::vector<std::uint64_t> valores_;
};
