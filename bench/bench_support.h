// Shared by the benchmarks: registers of random clients, their files, and the
// loading one `insere_ordenado` per image that the fast loader replaced.
#pragma once

#include "client_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bancada {

// `n` records with random names of 2 to 29 letters and blanks, random case,
// codes 1 to n in shuffled order; the same `semente` gives the same records.
// Not linked; the caller owns them (release with `libera_todos`).
std::vector<cli *> gera_registros(std::size_t n, std::uint32_t semente);

void libera_todos(std::vector<cli *> &registros);

// Links the records in vector order, the first as head; returns the head.
cli *liga_em_ordem(const std::vector<cli *> &registros);

// Writes the images of the records in vector order to `caminho`.
void escreve_arquivo(const std::string &caminho, const std::vector<cli *> &registros);

// A directory of its own under TMPDIR (or /tmp), removed with its files at exit.
const std::string &diretorio_de_trabalho();

// The file of `n` random records in the working directory, written once.
std::string arquivo_aleatorio(std::size_t n);

// Reads the images of `caminho` in file order and inserts each with
// `insere_ordenado`: n(n-1)/2 name comparisons. False when the file cannot
// be opened or storage runs out.
bool carrega_por_insercao(const char *caminho, cli *&ini);

} // namespace bancada
