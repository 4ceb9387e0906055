// The second step of the load order (load_order.h): the clients moved
// between the records into list order, and the records linked.
#include "register/load_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The three arrays below take 4 bytes of each key's 12, as 32-bit words.
static_assert(sizeof(chave) == 3 * sizeof(std::uint32_t) && std::is_trivially_copyable_v<chave>,
              "posicoes lays three arrays of 32-bit words over the keys' storage");

// Three arrays of n positions over the n keys' own storage (12 bytes each),
// once the sort is done with them: `origem[j]`, the file position of the j-th
// client in name order; `onde[c]`, the record that holds client c now;
// `quem[r]`, the client that record r holds now.
class posicoes {
  public:
    explicit posicoes(std::vector<chave> &chaves)
        : base_(reinterpret_cast<unsigned char *>(chaves.data())), n_(chaves.size()) {
        // Entry j goes to bytes 4j to 4j+3, never past key j, which is read
        // first; the other two arrays take the bytes freed after that.
        for (std::size_t j = 0; j < n_; ++j) {
            poe(0, j, chaves[j].indice);
        }
        for (std::size_t j = 0; j < n_; ++j) {
            poe(1, j, static_cast<std::uint32_t>(j));
            poe(2, j, static_cast<std::uint32_t>(j));
        }
    }
    std::size_t tamanho() const { return n_; }
    std::uint32_t origem(std::size_t j) const { return de(0, j); }
    std::uint32_t onde(std::size_t c) const { return de(1, c); }
    std::uint32_t quem(std::size_t r) const { return de(2, r); }
    void poe_onde(std::size_t c, std::uint32_t r) { poe(1, c, r); }
    void poe_quem(std::size_t r, std::uint32_t c) { poe(2, r, c); }
    const void *endereco_onde(std::size_t c) const { return base_ + 4 * (n_ + c); }

  private:
    std::uint32_t de(std::size_t tabela, std::size_t i) const {
        std::uint32_t v;
        std::memcpy(&v, base_ + 4 * (tabela * n_ + i), 4);
        return v;
    }
    void poe(std::size_t tabela, std::size_t i, std::uint32_t v) {
        std::memcpy(base_ + 4 * (tabela * n_ + i), &v, 4);
    }

    unsigned char *base_;
    std::size_t n_;
};

} // namespace

// Moves the clients between the records so that the j-th record allocated
// holds the j-th client in name order (`chaves` sorted). Consecutive
// allocations lie side by side, so every later walk of the list (saving, the
// report, the release) reads memory in order instead of jumping across it: on
// a million records the jumps cost more than the whole sort.
//
// Record j takes its client by a swap with the record that holds it now, so
// each step's reads depend on the order alone, not on the step before, and the
// reads of the steps ahead are started early. (Following the permutation's
// cycles moves each client once, but every step then waits for the previous
// one's read from memory.) `chaves` is spent.
void poe_em_ordem_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini) {
    posicoes p(chaves);
    // Fetched ahead, each from the one before: a client's record number (32
    // steps ahead), the record's pointer in the vector (16) and the record (8).
    // Computing the address from a common stride instead of reading the
    // pointer saved 3 % of a load and save of 1,000,000 realistic clients
    // (5 % of the load, none of the save), measured when the records came
    // from the heap, and only where they lie one stride apart, which a
    // reused slot or a new block of the records' pool breaks.
    constexpr std::size_t adiante_onde = 32;
    constexpr std::size_t adiante_ponteiro = 16;
    constexpr std::size_t adiante_registro = 8;
    const std::size_t n = p.tamanho();
    for (std::size_t j = 0; j < n; ++j) {
        if (j + adiante_onde < n) {
            __builtin_prefetch(p.endereco_onde(p.origem(j + adiante_onde)));
        }
        if (j + adiante_ponteiro < n) {
            __builtin_prefetch(registros.data() + p.onde(p.origem(j + adiante_ponteiro)));
        }
        if (j + adiante_registro < n) {
            const auto *r =
                reinterpret_cast<const char *>(registros[p.onde(p.origem(j + adiante_registro))]);
            __builtin_prefetch(r, 1);
            __builtin_prefetch(r + sizeof(cli) - 1, 1);
        }
        const std::uint32_t cliente = p.origem(j);
        const std::uint32_t r = p.onde(cliente);
        if (r != j) {
            const std::uint32_t deslocado = p.quem(j);
            std::swap(*registros[j], *registros[r]);
            p.poe_onde(deslocado, r);
            p.poe_quem(r, deslocado);
            p.poe_onde(cliente, static_cast<std::uint32_t>(j));
            p.poe_quem(j, cliente);
        }
        // Record j is final now, and still in the cache: later swaps touch
        // only records after it, so its link is set here rather than in a
        // second walk over every record.
        registros[j]->prox = j + 1 < n ? registros[j + 1] : nullptr;
    }
    ini = n != 0 ? registros.front() : nullptr;
}
