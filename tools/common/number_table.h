// Numbers (codes, the digits of CPFs, the addresses of records) looked up in
// one open-addressed array: a million lookups cost a million probes into one
// block of memory, not a million nodes. Linear probing, at most half full,
// Fibonacci hashing. The commands' tables are all this one; it keeps nothing
// but what it is given and never prints.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// Fibonacci hashing: the top `bits` bits (1 to 64) of the product spread any
// keys, runs of consecutive ones included, over 2^bits places.
constexpr std::size_t espalha(std::uint64_t chave, unsigned bits) {
    return static_cast<std::size_t>((chave * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

// The value of a set: none.
struct so_a_chave {};

// Keys of the unsigned type `Chave`, any but its largest value, each with a
// `Valor` (none for a set). Every operation but `reserva` and the growth of
// `insere` and `valor` (std::bad_alloc, the table then as it was) is
// allocation-free. Pointers and references to values last until the next
// insertion.
template <class Chave, class Valor = so_a_chave> class tabela_de_numeros {
    static_assert(std::is_unsigned_v<Chave> && sizeof(Chave) <= sizeof(std::uint64_t));

  public:
    // Empties the table and makes room for `n` keys, which then go in
    // without the table growing.
    void reserva(std::size_t n) {
        casas_.assign(std::bit_ceil(std::max<std::size_t>(64, 2 * n)), casa{});
        bits_ = static_cast<unsigned>(std::countr_zero(casas_.size()));
        usadas_ = 0;
    }

    // Puts `n` in; true when it was not there yet (its value then Valor{}).
    bool insere(Chave n) {
        bool nova = false;
        poe(n, nova);
        return nova;
    }

    // The value of `n`, put in as Valor{} when absent.
    Valor &valor(Chave n) {
        bool nova = false;
        return poe(n, nova).valor;
    }

    // The value of `n`, or null when absent.
    Valor *busca(Chave n) {
        const std::size_t i = acha(n);
        return i == ausente ? nullptr : &casas_[i].valor;
    }
    const Valor *busca(Chave n) const {
        const std::size_t i = acha(n);
        return i == ausente ? nullptr : &casas_[i].valor;
    }

    bool tem(Chave n) const { return acha(n) != ausente; }

    // Starts fetching the slot of `n`: a table larger than the cache misses
    // it on nearly every key, and other work can run while the slot comes in.
    void antecipa(Chave n) const {
        if (!casas_.empty()) {
            __builtin_prefetch(&casas_[espalha(guardada(n), bits_)]);
        }
    }

  private:
    struct casa {
        Chave chave = 0; // the key plus one: 0 marks an empty slot
        [[no_unique_address]] Valor valor{};
    };

    static constexpr std::size_t ausente = std::numeric_limits<std::size_t>::max();

    static std::uint64_t guardada(Chave n) { return std::uint64_t{n} + 1; }

    // The slot of the stored key `chave`, or the empty slot where it goes.
    std::size_t sitio(Chave chave) const {
        const std::size_t mascara = casas_.size() - 1;
        for (std::size_t i = espalha(chave, bits_);; i = (i + 1) & mascara) {
            if (casas_[i].chave == chave || casas_[i].chave == 0) {
                return i;
            }
        }
    }

    std::size_t acha(Chave n) const {
        if (casas_.empty()) {
            return ausente;
        }
        const std::size_t i = sitio(static_cast<Chave>(guardada(n)));
        return casas_[i].chave == 0 ? ausente : i;
    }

    casa &poe(Chave n, bool &nova) {
        if (2 * (usadas_ + 1) > casas_.size()) {
            cresce();
        }
        const auto chave = static_cast<Chave>(guardada(n));
        casa &c = casas_[sitio(chave)];
        if (c.chave == 0) {
            c.chave = chave;
            ++usadas_;
            nova = true;
        }
        return c;
    }

    // Twice the slots, the keys put again where they now go.
    void cresce() {
        std::vector<casa> antigas;
        antigas.swap(casas_);
        try {
            reserva(antigas.size());
        } catch (...) {
            casas_.swap(antigas);
            throw;
        }
        for (casa &c : antigas) {
            if (c.chave != 0) {
                casas_[sitio(c.chave)] = std::move(c);
                ++usadas_;
            }
        }
    }

    std::vector<casa> casas_;
    unsigned bits_ = 0;
    std::size_t usadas_ = 0;
};
