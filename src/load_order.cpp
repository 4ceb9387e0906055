#include "load_order.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Three arrays of n positions over the n keys' own storage (12 bytes each),
// once the sort is done with them: `origem[j]`, the file position of the j-th
// client in name order; `onde[c]`, the record that holds client c now;
// `quem[r]`, the client that record r holds now.
class posicoes {
  public:
    explicit posicoes(std::vector<chave> &chaves)
        : base_(reinterpret_cast<unsigned char *>(chaves.data())), n_(chaves.size()) {
        // Entry j goes to bytes 4j to 4j+3, never past entry j, which is read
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
void poe_em_ordem_de_alocacao(std::vector<cli *> &registros, std::vector<chave> &chaves) {
    posicoes p(chaves);
    constexpr std::size_t adiante_onde = 32;
    constexpr std::size_t adiante_ponteiro = 16;
    constexpr std::size_t adiante_registro = 8;
    const std::size_t n = p.tamanho();
    for (std::size_t j = 0; j < n; ++j) {
        if (j + adiante_onde < n) {
            __builtin_prefetch(p.endereco_onde(p.origem(j + adiante_onde)));
        }
        if (j + adiante_ponteiro < n) {
            __builtin_prefetch(&registros[p.onde(p.origem(j + adiante_ponteiro))]);
        }
        if (j + adiante_registro < n) {
            const auto *r =
                reinterpret_cast<const char *>(registros[p.onde(p.origem(j + adiante_registro))]);
            __builtin_prefetch(r, 1);
            __builtin_prefetch(r + sizeof(cli) - 1, 1);
        }
        const std::uint32_t cliente = p.origem(j);
        const std::uint32_t r = p.onde(cliente);
        if (r == j) {
            continue;
        }
        const std::uint32_t deslocado = p.quem(j);
        std::swap(*registros[j], *registros[r]);
        p.poe_onde(deslocado, r);
        p.poe_quem(r, deslocado);
        p.poe_onde(cliente, static_cast<std::uint32_t>(j));
        p.poe_quem(j, cliente);
    }
}

// The order of the list: the name comparison, then the file position. The
// prefixes decide nearly always; only names that agree in their first eight
// bytes look at the records.
struct ordem_da_lista {
    const std::vector<cli *> &registros;
    bool operator()(const chave &a, const chave &b) const {
        if (a.alta != b.alta) {
            return a.alta < b.alta;
        }
        if (a.baixa != b.baixa) {
            return a.baixa < b.baixa;
        }
        // Same first eight bytes: a name shorter than eight ended in them.
        if ((a.baixa & 0xFF) != 0) {
            const int c = stricmp(registros[a.indice]->nome + 8, registros[b.indice]->nome + 8);
            if (c != 0) {
                return c < 0;
            }
        }
        return a.indice < b.indice;
    }
};

unsigned byte_do_prefixo(const chave &k, int byte) {
    const std::uint32_t metade = byte < 4 ? k.alta : k.baixa;
    return (metade >> (24 - 8 * (byte % 4))) & 0xFF;
}

// Sorts keys whose prefixes agree before `byte`: one byte of the prefix at a
// time, each run split in place into 256 runs (the keys are swapped straight
// into their run), until a run is small enough to fit in the cache, where the
// full comparison takes over. The result is that of one sort by
// `ordem_da_lista`, which orders any two keys; the split only saves most of
// the comparisons and cache misses of sorting a million keys at once.
void ordena_por_prefixo(chave *inicio, chave *fim, int byte, const ordem_da_lista &menor) {
    constexpr std::ptrdiff_t pequeno = 256;
    if (fim - inicio <= pequeno || byte == 8) {
        std::sort(inicio, fim, menor);
        return;
    }
    std::size_t comeco[257] = {};
    for (const chave *k = inicio; k != fim; ++k) {
        ++comeco[byte_do_prefixo(*k, byte) + 1];
    }
    for (int b = 0; b < 256; ++b) {
        comeco[b + 1] += comeco[b];
    }
    std::size_t livre[256];
    std::copy(comeco, comeco + 256, livre);
    for (unsigned b = 0; b < 256; ++b) {
        while (livre[b] < comeco[b + 1]) {
            chave k = inicio[livre[b]];
            for (unsigned d = byte_do_prefixo(k, byte); d != b; d = byte_do_prefixo(k, byte)) {
                std::swap(k, inicio[livre[d]++]);
            }
            inicio[livre[b]++] = k;
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (comeco[b + 1] - comeco[b] > 1) {
            ordena_por_prefixo(inicio + comeco[b], inicio + comeco[b + 1], byte + 1, menor);
        }
    }
}

} // namespace

chave chave_de(const cli &registro, std::uint32_t indice) {
    std::uint64_t prefixo = 0;
    bool terminou = false;
    for (int i = 0; i < 8; ++i) {
        terminou = terminou || registro.nome[i] == '\0';
        prefixo = (prefixo << 8) |
                  (terminou ? 0 : maiuscula(static_cast<unsigned char>(registro.nome[i])));
    }
    return {static_cast<std::uint32_t>(prefixo >> 32), static_cast<std::uint32_t>(prefixo), indice};
}

void ordena_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini) {
    ordena_por_prefixo(chaves.data(), chaves.data() + chaves.size(), 0, ordem_da_lista{registros});
    poe_em_ordem_de_alocacao(registros, chaves);
    for (std::size_t i = 0; i + 1 < registros.size(); ++i) {
        registros[i]->prox = registros[i + 1];
    }
    if (!registros.empty()) {
        registros.back()->prox = nullptr;
        ini = registros.front();
    }
}
