// The list of clients kept in name order (the record itself is in
// client_record.h).
//
// The list is singly linked through `prox` and headed by the caller's `inicio`.
// It is ordered by `stricmp` of the names; records whose names compare equal
// stand in their order of insertion.
#pragma once

#include "register/client_record.h"

#include <cstdint>
#include <vector>

// A byte as the name comparison sees it: a-z become A-Z, every other byte
// (0x80 to 0xFF included) stays as it is.
unsigned char maiuscula(unsigned char c);

// Compares two texts byte by byte with a-z mapped onto A-Z, as unsigned bytes.
// Only the sign of the result means anything.
int stricmp(const char *a, const char *b);

// Storage for one record, zero-filled; null when none can be had. Every record
// of the program is obtained here and released with `libera_cliente` (null is
// released as nothing). Each record is a slot of its own in large blocks of
// records, so a load of millions takes a few requests to the kernel instead of
// one allocation each, and huge pages where the kernel offers them: a released
// slot is the one the next request gets, and when the last record is released
// the blocks go back to the system. A new block is asked for only when every
// slot is taken; when it cannot be had the request is refused (null), as an
// allocation of the record's own would be. One thread only: the program has
// no other.
cli *novo_cliente() noexcept;
void libera_cliente(cli *registro) noexcept;

// Links `novo` after every record whose name compares equal or less.
void insere_ordenado(cli *&ini, cli *novo);

// Links every record of `novos` where inserting them in turn with
// `insere_ordenado` would put them: by name, equal names after those already
// in the list and in the order of `novos`. A stable sort and one merge walk,
// O(n log n) where one insertion per record would be quadratic. On return
// `novos` runs in list order (the clients may have moved between its records).
void insere_lote(cli *&ini, std::vector<cli *> &novos);

// The first record from `aux` on whose code is `codigo`, or null.
cli *busca_codigo(cli *aux, std::int32_t codigo);

// Removes the record `aux` designates. A record with a successor takes the
// successor's content and the successor's storage is released, so no walk
// from the head is needed; only the last record is unlinked by a walk.
// On return `aux` is null.
void exclui(cli *&ini, cli *&aux);

// Releases every record; the head ends null.
void desaloca_tudo(cli *&ini);
