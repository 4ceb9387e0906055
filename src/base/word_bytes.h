// Eight bytes of text at a time: a word loaded from any address, and the
// marks of its bytes below a limit, with no branch per byte. The loader,
// the save and the text checks go through a million records this way.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr std::uint64_t uns = 0x0101010101010101u;   // 0x01 in every byte
inline constexpr std::uint64_t altos = 0x8080808080808080u; // each byte's high bit

// The eight bytes at `p`, in the machine's order.
inline std::uint64_t le_palavra(const char *p) {
    std::uint64_t palavra;
    std::memcpy(&palavra, p, sizeof palavra);
    return palavra;
}

// The high bit set in the bytes of `palavra` below `limite` (at most 0x80).
// The lowest mark is exact; a mark above it may be false (a borrow), so it
// answers "is there one" and "where is the first one" in little-endian order.
inline std::uint64_t bytes_abaixo(std::uint64_t palavra, std::uint64_t limite) {
    return (palavra - uns * limite) & ~palavra & altos;
}
