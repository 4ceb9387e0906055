// The order in which loaded records enter the list: by name under the name
// comparison, equal names in file order, exactly as inserting each record in
// turn with `insere_ordenado` would give, but in O(n log n) with few cache
// misses, for registers of millions of clients.
#pragma once

#include "register/client_record.h"

#include <cstdint>
#include <vector>

// Sort key of a record: the first eight bytes of its name as the name
// comparison sees them, big-endian, so that most comparisons while loading
// touch only this array and not the records.
struct chave {
    std::uint32_t alta;
    std::uint32_t baixa;
    std::uint32_t indice; // position in the file: equal names keep file order
};

// The key of a record read at position `indice` of the file.
chave chave_de(const cli &registro, std::uint32_t indice);

// Sorts `chaves` (one per record of `registros`, in file order), moves the
// clients between the records so that the list runs through them in
// allocation order, and links them from `ini`. `chaves` is spent. The two
// steps, in turn:
void ordena_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini);

// Puts `chaves` in list order; only their `indice` means anything after.
void ordena_chaves(const std::vector<cli *> &registros, std::vector<chave> &chaves);

// Moves the clients between the records so that the j-th record holds the
// j-th client in list order (`chaves` sorted), and links the records in that
// order from `ini`. `chaves` is spent.
void poe_em_ordem_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini);
