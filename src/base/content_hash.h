// A 64-bit hash of a stream of bytes fed in pieces of any size, so that the
// save can tell whether a file still holds the bytes the load read: the
// loader feeds it the blocks it reads anyway, the save the blocks it reads
// again. Not a defence against someone who wants two contents to collide,
// only against an accidental match (about 2^-64 per comparison).
//
// The algorithm is XXH64 with seed 0, written from its published
// description: four accumulators over 32-byte stripes of little-endian
// 64-bit words, then the tail and a final mix. Its known values are in the
// unit tests; the same bytes give the same value however they are split.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t primo_resumo_1 = 0x9E3779B185EBCA87u;
inline constexpr std::uint64_t primo_resumo_2 = 0xC2B2AE3D27D4EB4Fu;

struct resumo_conteudo {
    // The four lanes as seed 0 starts them.
    std::uint64_t faixas[4] = {primo_resumo_1 + primo_resumo_2, primo_resumo_2, 0,
                               0 - primo_resumo_1};
    unsigned char pendente[32] = {}; // the start of a stripe not yet complete
    std::size_t pendentes = 0;
    std::uint64_t total = 0; // bytes fed so far
};

// Feeds `tamanho` bytes at `dados` after those already fed.
void acrescenta_resumo(resumo_conteudo &resumo, const void *dados, std::size_t tamanho);

// The hash of every byte fed so far; the state is left as it was, so more
// bytes may follow.
std::uint64_t valor_resumo(const resumo_conteudo &resumo);

// The hash of one buffer, as if fed at once.
std::uint64_t resumo_de(const void *dados, std::size_t tamanho);
