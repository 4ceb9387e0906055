// Integers as little-endian bytes, whatever the host: the record image and
// the load's content hash read and write them this way.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

// On a little-endian host the bytes are the value's own, copied whole;
// elsewhere they are put and taken one by one.
template <typename inteiro> void poe_le(unsigned char *destino, inteiro valor) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(destino, &valor, sizeof valor);
    } else {
        for (std::size_t i = 0; i < sizeof valor; ++i) {
            destino[i] = static_cast<unsigned char>(valor >> (8 * i));
        }
    }
}

// The integer of type `inteiro` whose little-endian bytes start at `origem`.
template <typename inteiro> inteiro tira_le(const unsigned char *origem) {
    inteiro valor = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&valor, origem, sizeof valor);
    } else {
        for (std::size_t i = sizeof valor; i-- > 0;) {
            valor = static_cast<inteiro>((valor << 8) | origem[i]);
        }
    }
    return valor;
}
