// Shared by the benchmarks: registers of random clients, their files, and the
// loading one `insere_ordenado` per image that the fast loader replaced.
#pragma once

#include "register/client_list.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bancada {

// The two kinds of register the benchmarks measure. Both have codes 1 to n in
// shuffled order and a file order unrelated to name order.
//   aleatorio: names of 2 to 29 random letters and blanks in random case, so
//              nearly every name differs from the others in its first bytes;
//   realista:  common Brazilian first names and surnames drawn with falling
//              frequencies, particles, UTF-8 accents, 8 % of the names all
//              upper case and 6 % all lower case: long shared prefixes.
enum class cadastro { aleatorio, realista };

// Fills records with realistic names, CPFs, incomes and dates of birth.
class nomes_realistas {
  public:
    nomes_realistas();
    ~nomes_realistas();
    void preenche(cli &registro, std::int32_t codigo, std::mt19937 &gerador);

  private:
    struct sorteio;
    std::unique_ptr<sorteio> sorteio_;
};

// Calls `recebe` with each of the `n` clients of a register of the kind, in
// file order; the same `semente` gives the same register.
void gera_clientes(cadastro tipo, std::size_t n, std::uint32_t semente,
                   const std::function<void(const cli &)> &recebe);

// The clients of `gera_clientes` as records, not linked; the caller owns them
// (release with `libera_todos`).
std::vector<cli *> gera_registros(cadastro tipo, std::size_t n, std::uint32_t semente);

// A random-letter register (the first kind).
std::vector<cli *> gera_registros(std::size_t n, std::uint32_t semente);

void libera_todos(std::vector<cli *> &registros);

// Links the records in vector order, the first as head; returns the head.
cli *liga_em_ordem(const std::vector<cli *> &registros);

// Writes the register of `gera_clientes` to `caminho`, one image at a time.
void escreve_cadastro(const std::string &caminho, cadastro tipo, std::size_t n,
                      std::uint32_t semente);

// The seed every register file of the benchmarks is made with, for size n.
std::uint32_t semente_de(std::size_t n);

// A directory of its own under TMPDIR (or /tmp), removed with its files at exit.
const std::string &diretorio_de_trabalho();

// The file of `n` records of the kind in the working directory, written once.
std::string arquivo_de(cadastro tipo, std::size_t n);
std::string arquivo_aleatorio(std::size_t n);

// Reads the images of `caminho` in file order and inserts each with
// `insere_ordenado`: n(n-1)/2 name comparisons. False when the file cannot
// be opened or storage runs out.
bool carrega_por_insercao(const char *caminho, cli *&ini);

} // namespace bancada
