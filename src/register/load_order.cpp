#include "register/load_order.h"

#include "base/word_bytes.h"
#include "register/value_table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// The name's bytes from `base` to `base` + 7 as the name comparison sees them,
// big-endian, zeros from the name's end on (bytes after the terminator may be
// anything). The field ends at byte 30, whose last byte is always zero.
[[gnu::always_inline]] inline std::uint64_t pedaco_do_nome(const char *nome, std::size_t base) {
    constexpr std::size_t largura = sizeof(cli::nome);
    std::uint64_t v = 0;
    std::memcpy(&v, nome + base, std::min<std::size_t>(8, largura - base));
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    // Little-endian now: byte i of the name is bits 8i to 8i+7.
    const std::uint64_t zeros = bytes_abaixo(v, 1);
    if (zeros != 0) {
        const int fim = std::countr_zero(zeros) / 8;
        v &= fim == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * fim);
    }
    // a-z to A-Z; bytes from 0x80 stay.
    const std::uint64_t sete = v & ~altos;
    const std::uint64_t desde_a = sete + (0x80 - 'a') * uns;
    const std::uint64_t depois_z = sete + (0x80 - 'z' - 1) * uns;
    const std::uint64_t minusculas = desde_a & ~depois_z & ~v & altos;
    v -= minusculas >> 2;
    return __builtin_bswap64(v);
}

std::uint64_t pedaco(const chave &k) {
    return (std::uint64_t{k.alta} << 32) | k.baixa;
}

void poe_pedaco(chave &k, std::uint64_t v) {
    k.alta = static_cast<std::uint32_t>(v >> 32);
    k.baixa = static_cast<std::uint32_t>(v);
}

unsigned byte_do_pedaco(const chave &k, int byte) {
    return static_cast<unsigned>(pedaco(k) >> (56 - 8 * byte)) & 0xFF;
}

bool por_indice(const chave &a, const chave &b) {
    return a.indice < b.indice;
}

std::uint32_t le_u32(const unsigned char *p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void poe_u32(unsigned char *p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Keys of equal names into file order: a sort of their indices alone, by
// digits of 11 bits from the lowest (as many as the largest index needs),
// each pass a count and a copy in order. The keys' own storage holds the two
// arrays the passes go between, 4 bytes a key each, since the names' bytes
// are of no more use. A real register holds equal names by the ten thousand,
// and sorting the whole keys by comparison takes a few times as long on them.
// The keys come back with their name bytes zero.
void ordena_por_indice(chave *inicio, chave *fim) {
    const auto n = static_cast<std::size_t>(fim - inicio);
    constexpr std::size_t pouco = 256;
    if (n <= pouco) {
        std::sort(inicio, fim, por_indice);
        return;
    }
    static_assert(sizeof(chave) == 3 * sizeof(std::uint32_t) && std::is_trivially_copyable_v<chave>,
                  "the indices' two arrays take 8 bytes of each key's 12");
    // Index i goes to bytes 4i to 4i+3, never past key i, which is read
    // first.
    auto *a = reinterpret_cast<unsigned char *>(inicio);
    unsigned char *b = a + 4 * n;
    std::uint32_t maior = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t indice = inicio[i].indice;
        maior = std::max(maior, indice);
        poe_u32(a + 4 * i, indice);
    }
    constexpr int bits = 11;
    constexpr std::uint32_t mascara = (1u << bits) - 1;
    for (int deslocamento = 0; deslocamento < 32 && (maior >> deslocamento) != 0;
         deslocamento += bits) {
        std::uint32_t comeco[mascara + 2] = {};
        for (std::size_t i = 0; i < n; ++i) {
            ++comeco[((le_u32(a + 4 * i) >> deslocamento) & mascara) + 1];
        }
        for (std::uint32_t d = 0; d <= mascara; ++d) {
            comeco[d + 1] += comeco[d];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = le_u32(a + 4 * i);
            poe_u32(b + 4 * std::size_t{comeco[(v >> deslocamento) & mascara]++}, v);
        }
        std::swap(a, b);
    }
    auto *primeira = reinterpret_cast<unsigned char *>(inicio);
    if (a != primeira) {
        std::memmove(primeira, a, 4 * n);
    }
    // Back into the keys from the last: key i takes the bytes of indices 3i
    // to 3i+2, read before it when they are not index i itself.
    for (std::size_t i = n; i-- > 0;) {
        inicio[i] = chave{0, 0, le_u32(primeira + 4 * i)};
    }
}

// Moves every key, in place, into the slots of its class: `classe_de(k)` is
// the class of key k, `livre[c]` the first slot of class c not yet filled
// and `fim_de(c)` the end of its slots. Each key is swapped straight into the
// next free slot of its class, so it is moved once.
template <typename Livre, typename FimDe, typename ClasseDe>
void distribui(chave *inicio, std::size_t classes, Livre &livre, FimDe fim_de, ClasseDe classe_de) {
    for (std::size_t c = 0; c < classes; ++c) {
        while (livre[c] < fim_de(c)) {
            chave k = inicio[livre[c]];
            for (std::size_t d = classe_de(k); d != c; d = classe_de(k)) {
                std::swap(k, inicio[livre[d]++]);
            }
            inicio[livre[c]++] = k;
        }
    }
}

// Counts the distinct values of the keys' eight bytes in a hash table,
// orders those values, and swaps each key straight into the run of its
// value: three looks at each key, where partitioning a group of a few
// hundred values looks at each about ten times, with a branch each time
// that no predictor guesses.
class agrupamento {
  public:
    // Appends the runs' bounds to `limites`: run r is keys [limites[topo + r],
    // limites[topo + r + 1]) from `inicio`, in value order, `topo` the size
    // `limites` had. False, with the keys as they were and nothing appended,
    // when the values are more than a quarter of the keys (or than the table
    // holds): names of varied beginnings, which partitioning suits.
    bool agrupa(chave *inicio, chave *fim, std::vector<std::uint32_t> &limites) {
        const auto n = static_cast<std::size_t>(fim - inicio);
        const std::size_t limite = std::min(lugares / 2, n / 4);
        contagens_.clear();
        for (const chave *k = inicio; k != fim; ++k) {
            const std::uint32_t numero = tabela_.numero(pedaco(*k), limite);
            if (numero == tabela_de_valores::nenhum) {
                tabela_.esvazia();
                return false;
            }
            if (numero == contagens_.size()) {
                contagens_.push_back(0);
            }
            ++contagens_[numero];
        }
        // The values' numbers in value order, then each number's rank.
        const std::vector<std::uint64_t> &valores = tabela_.valores();
        const std::size_t d = valores.size();
        ordem_.resize(d);
        for (std::uint32_t v = 0; v < d; ++v) {
            ordem_[v] = v;
        }
        std::sort(ordem_.begin(), ordem_.end(),
                  [&valores](std::uint32_t a, std::uint32_t b) { return valores[a] < valores[b]; });
        const std::size_t topo = limites.size();
        limites.resize(topo + d + 1);
        livres_.resize(d);
        posto_.resize(d);
        std::uint32_t soma = 0;
        for (std::size_t r = 0; r < d; ++r) {
            limites[topo + r] = livres_[r] = soma;
            soma += contagens_[ordem_[r]];
            posto_[ordem_[r]] = static_cast<std::uint32_t>(r);
        }
        limites[topo + d] = soma;
        const auto ordem = [this](const chave &k) { return posto_[tabela_.numero_de(pedaco(k))]; };
        if (d > 1) {
            distribui(
                inicio, d, livres_,
                [&limites, topo](std::size_t r) { return limites[topo + r + 1]; }, ordem);
        }
        tabela_.esvazia();
        return true;
    }

  private:
    // 8192 places, at most half of them taken, reused by every group.
    static constexpr int bits = 13;
    static constexpr std::size_t lugares = std::size_t{1} << bits;
    tabela_de_valores tabela_{bits, bits};
    std::vector<std::uint32_t> contagens_; // keys of each value, by its number
    std::vector<std::uint32_t> ordem_;     // the numbers in value order
    std::vector<std::uint32_t> posto_;     // each number's place in that order
    std::vector<std::uint32_t> livres_;
};

// Puts keys in list order: the name comparison, equal names in file order.
// The sort of the registers `ordenacao_por_postos` gives up on.
//
// Every key holds eight bytes of its name, starting at a `base` that the keys
// of a group share (their names agree before it). The first two bytes split
// the whole set in place into 256 groups each (the keys are swapped straight
// into theirs), which suits names of varied beginnings. Within a group, the
// keys are gathered into runs of equal eight bytes: through a hash table of
// the values when they are few (a real register's first names and surnames),
// by a three-way partition on all eight bytes at once otherwise, which puts
// aside the keys whose bytes equal the pivot's. A run, unless its names ended
// there, is loaded with its names' next eight bytes from the records and
// sorted on. A real register holds "Maria da Silva" and its like by the
// thousand: they go eight bytes at a time past what they share, each record
// read once per eight bytes (fetched some keys ahead), never compared from its
// start again. A group of names that ended is one of equal names: file order
// alone sorts it.
class ordenacao {
  public:
    explicit ordenacao(const std::vector<cli *> &registros) : registro_(registros) {}

    void ordena(chave *inicio, chave *fim) { divide(inicio, fim, 0); }

  private:
    static constexpr int bytes_divididos = 2;

    // The name ended within the key's bytes (or the field did).
    static bool terminou(std::uint64_t p) { return (p & 0xFF) == 0; }

    // Keys that agree before `byte` (of the first eight of the names).
    void divide(chave *inicio, chave *fim, int byte) {
        constexpr std::ptrdiff_t pequeno = 64;
        if (fim - inicio <= pequeno) {
            ordena_pequeno(inicio, fim, 0);
            return;
        }
        byte = primeiro_byte_diferente(inicio, fim, byte);
        if (byte >= bytes_divididos) {
            ordena_grupo(inicio, fim, 0);
            return;
        }
        std::size_t comeco[257] = {};
        for (const chave *k = inicio; k != fim; ++k) {
            ++comeco[byte_do_pedaco(*k, byte) + 1];
        }
        for (int b = 0; b < 256; ++b) {
            comeco[b + 1] += comeco[b];
        }
        std::size_t livre[256];
        std::copy(comeco, comeco + 256, livre);
        distribui(
            inicio, 256, livre, [&comeco](std::size_t b) { return comeco[b + 1]; },
            [byte](const chave &k) { return byte_do_pedaco(k, byte); });
        // Byte 0: the names ended before it, so they are equal.
        ordena_por_indice(inicio, inicio + comeco[1]);
        for (int b = 1; b < 256; ++b) {
            if (comeco[b + 1] - comeco[b] > 1) {
                divide(inicio + comeco[b], inicio + comeco[b + 1], byte + 1);
            }
        }
    }

    // The first byte from `byte` on where some key differs from the first;
    // 8 when all agree on the rest of their eight.
    static int primeiro_byte_diferente(const chave *inicio, const chave *fim, int byte) {
        const std::uint64_t primeiro = pedaco(*inicio);
        std::uint64_t diferencas = 0;
        for (const chave *k = inicio + 1; k != fim; ++k) {
            diferencas |= pedaco(*k) ^ primeiro;
        }
        const int comum = diferencas == 0 ? 8 : std::countl_zero(diferencas) / 8;
        return std::max(byte, comum);
    }

    // Keys that agree before `base`: a three-way partition around the median
    // of three, the smaller side first so the stack stays shallow.
    void particiona(chave *lo, chave *hi, std::size_t base) {
        constexpr std::ptrdiff_t pequeno = 32;
        while (hi - lo > pequeno) {
            const std::uint64_t a = pedaco(*lo);
            const std::uint64_t b = pedaco(lo[(hi - lo) / 2]);
            const std::uint64_t c = pedaco(hi[-1]);
            const std::uint64_t pivo = std::max(std::min(a, b), std::min(std::max(a, b), c));
            chave *menores = lo;
            chave *i = lo;
            chave *maiores = hi;
            while (i < maiores) {
                const std::uint64_t v = pedaco(*i);
                if (v < pivo) {
                    std::swap(*menores++, *i++);
                } else if (v > pivo) {
                    std::swap(*i, *--maiores);
                } else {
                    ++i;
                }
            }
            iguais(menores, maiores, base, pivo);
            if (menores - lo < hi - maiores) {
                particiona(lo, menores, base);
                lo = maiores;
            } else {
                particiona(maiores, hi, base);
                hi = menores;
            }
        }
        ordena_pequeno(lo, hi, base);
    }

    // Keys whose eight bytes from `base` are all `p`.
    void iguais(chave *inicio, chave *fim, std::size_t base, std::uint64_t p) {
        if (fim - inicio < 2) {
            return;
        }
        if (terminou(p)) {
            ordena_por_indice(inicio, fim);
            return;
        }
        recarrega(inicio, fim, base + 8);
        ordena_grupo(inicio, fim, base + 8);
    }

    // Keys that agree before `base`: grouped by their eight bytes when these
    // take few values, as in a real register, partitioned otherwise.
    void ordena_grupo(chave *inicio, chave *fim, std::size_t base) {
        constexpr std::ptrdiff_t pequeno = 64;
        if (fim - inicio > pequeno && agrupa(inicio, fim, base)) {
            return;
        }
        particiona(inicio, fim, base);
    }

    // Keys grouped by their eight bytes (`agrupamento`), then every run goes
    // on from `base` + 8.
    bool agrupa(chave *inicio, chave *fim, std::size_t base) {
        const std::size_t topo = limites_.size();
        if (!agrupamento_.agrupa(inicio, fim, limites_)) {
            return false;
        }
        // The runs of the groups below are stacked after these.
        for (std::size_t r = topo; r + 1 < limites_.size(); ++r) {
            chave *a = inicio + limites_[r];
            chave *z = inicio + limites_[r + 1];
            iguais(a, z, base, pedaco(*a));
        }
        limites_.resize(topo);
        return true;
    }

    // Few keys that agree before `base`: ordered by their eight bytes, then
    // each run of equal bytes whose names go on is sorted on the next eight.
    void ordena_pequeno(chave *inicio, chave *fim, std::size_t base) {
        std::sort(inicio, fim, [](const chave &a, const chave &b) {
            return pedaco(a) != pedaco(b) ? pedaco(a) < pedaco(b) : a.indice < b.indice;
        });
        for (chave *a = inicio; a != fim;) {
            chave *b = a + 1;
            while (b != fim && pedaco(*b) == pedaco(*a)) {
                ++b;
            }
            if (b - a > 1 && !terminou(pedaco(*a))) {
                recarrega(a, b, base + 8);
                ordena_pequeno(a, b, base + 8);
            }
            a = b;
        }
    }

    // Loads each name's eight bytes from `base` into its key.
    void recarrega(chave *inicio, chave *fim, std::size_t base) const {
        constexpr std::ptrdiff_t adiante_ponteiro = 24;
        constexpr std::ptrdiff_t adiante_registro = 12;
        const std::ptrdiff_t n = fim - inicio;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            if (i + adiante_ponteiro < n) {
                __builtin_prefetch(registro_.data() + inicio[i + adiante_ponteiro].indice);
            }
            if (i + adiante_registro < n) {
                __builtin_prefetch(registro_[inicio[i + adiante_registro].indice]->nome + base);
            }
            poe_pedaco(inicio[i], pedaco_do_nome(registro_[inicio[i].indice]->nome, base));
        }
    }

    const std::vector<cli *> &registro_;

    agrupamento agrupamento_;
    std::vector<std::uint32_t> limites_; // the runs of the groups being sorted
};

// Puts keys in list order through the ranks of their names' pieces: each
// name is four pieces of eight bytes (the last of six) as the name
// comparison sees them, zeros once the name has ended; a real register holds
// a few thousand distinct values of each piece among millions of names. One
// walk over the records in file order numbers each piece's value in a table
// of its own (the records read one after the other, not fetched at random as
// the reloads of `ordenacao` do); the distinct values of each piece are
// sorted, and each name becomes one integer, its pieces' ranks side by side,
// which orders the names exactly as the name comparison does. The keys are
// then sorted on that integer by a radix sort from its highest digit, of 11
// bits or of 8, and the runs of equal names, as before, by file position.
// `ordena` gives up, leaving the keys as they were, on keys out of file
// order (key i must be the record i's), on a piece that takes more values
// than 16 bits can number, and on names of varied beginnings (`numera`).
class ordenacao_por_postos {
  public:
    explicit ordenacao_por_postos(const std::vector<cli *> &registros) : registro_(registros) {}

    bool ordena(chave *inicio, chave *fim) {
        const auto n = static_cast<std::size_t>(fim - inicio);
        if (!numera(inicio, n)) {
            return false;
        }
        const int bits = compoe(inicio, n);
        for (tabela_de_valores &t : tabelas_) {
            t.libera(); // their megabytes are the load's peak of memory otherwise
        }
        radix(inicio, fim, bits);
        return true;
    }

  private:
    static constexpr int pedacos = 4;
    static constexpr std::size_t limite = 0xFFFF; // numbers 1 to 0xFFFF; 0: a piece of zeros

    static bool terminou(std::uint64_t p) { return (p & 0xFF) == 0; }

    // Gives each key its pieces' numbers, 16 bits each. The pieces of the
    // names some records ahead are taken and their places in the tables
    // fetched, so that the search finds them in the cache: the tables of a
    // real register (over a megabyte) miss it on most pieces otherwise.
    bool numera(chave *chaves, std::size_t n) {
        constexpr std::size_t adiante = 16;
        std::uint64_t antecipados[adiante][pedacos];
        const auto antecipa = [&](std::size_t i) {
            std::uint64_t *p = antecipados[i % adiante];
            const char *nome = registro_[i]->nome;
            bool acabou = false;
            for (int k = 0; k < pedacos; ++k) {
                p[k] = acabou ? 0
                       : k == 0
                           ? pedaco(chaves[i])
                           : pedaco_do_nome(nome, std::size_t{8} * static_cast<std::size_t>(k));
                acabou = acabou || terminou(p[k]);
                if (p[k] != 0) {
                    tabelas_[k].antecipa(p[k]);
                }
            }
        };
        for (std::size_t i = 0; i < std::min(adiante, n); ++i) {
            antecipa(i);
        }
        // Names of varied beginnings show themselves early: when half of the
        // first 16,384 give a first piece of their own, the former sort is
        // left to them before the tables fill up.
        constexpr std::size_t amostra = 16384;
        for (std::size_t i = 0; i < n; ++i) {
            if (chaves[i].indice != i ||
                (i == amostra && tabelas_[0].valores().size() > amostra / 2)) {
                return desfaz(chaves, i);
            }
            std::uint64_t p[pedacos];
            std::copy(antecipados[i % adiante], antecipados[i % adiante] + pedacos, p);
            if (i + adiante < n) {
                antecipa(i + adiante);
            }
            std::uint64_t numeros = 0;
            for (int k = 0; k < pedacos; ++k) {
                std::uint64_t numero = 0;
                if (p[k] != 0) {
                    const std::uint32_t q = tabelas_[k].numero(p[k], limite);
                    if (q == tabela_de_valores::nenhum) {
                        return desfaz(chaves, i);
                    }
                    numero = q + 1;
                }
                numeros = numeros << 16 | numero;
            }
            poe_pedaco(chaves[i], numeros);
        }
        return true;
    }

    // The keys before `ate` back to the names' first eight bytes.
    bool desfaz(chave *chaves, std::size_t ate) const {
        for (std::size_t i = 0; i < ate; ++i) {
            chaves[i] = chave_de(*registro_[chaves[i].indice], chaves[i].indice);
        }
        return false;
    }

    // Turns each key's numbers into its name's integer; returns its width in bits.
    int compoe(chave *chaves, std::size_t n) {
        std::vector<std::uint16_t> postos[pedacos];
        int largura[pedacos];
        int bits = 0;
        for (int k = 0; k < pedacos; ++k) {
            const std::vector<std::uint64_t> &valores = tabelas_[k].valores();
            std::vector<std::uint32_t> ordem(valores.size());
            for (std::uint32_t v = 0; v < ordem.size(); ++v) {
                ordem[v] = v;
            }
            std::sort(ordem.begin(), ordem.end(), [&valores](std::uint32_t a, std::uint32_t b) {
                return valores[a] < valores[b];
            });
            postos[k].resize(valores.size() + 1);
            for (std::size_t r = 0; r < ordem.size(); ++r) {
                postos[k][ordem[r] + 1] = static_cast<std::uint16_t>(r + 1);
            }
            largura[k] = static_cast<int>(std::bit_width(valores.size()));
            bits += largura[k];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t numeros = pedaco(chaves[i]);
            std::uint64_t v = 0;
            for (int k = 0; k < pedacos; ++k) {
                const auto numero =
                    static_cast<std::size_t>(numeros >> (16 * (pedacos - 1 - k)) & 0xFFFF);
                v = v << largura[k] | postos[k][numero];
            }
            poe_pedaco(chaves[i], v);
        }
        return bits;
    }

    // Keys whose integers agree from bit `ate` up: a digit of 11 bits at a
    // time for many keys (fewer passes over them), of 8 for fewer (a smaller
    // table to clear and add up).
    void radix(chave *inicio, chave *fim, int ate) {
        constexpr std::ptrdiff_t pequeno = 48;
        constexpr std::ptrdiff_t muitos = std::ptrdiff_t{1} << 16;
        while (fim - inicio > pequeno) {
            if (ate <= 0) {
                ordena_por_indice(inicio, fim); // equal names
                return;
            }
            const int depois =
                fim - inicio > muitos ? digito<11>(inicio, fim, ate) : digito<8>(inicio, fim, ate);
            if (depois < 0) {
                return; // divided and sorted
            }
            ate = depois; // one digit for all: on to the next
        }
        std::sort(inicio, fim, [](const chave &a, const chave &b) {
            return pedaco(a) != pedaco(b) ? pedaco(a) < pedaco(b) : a.indice < b.indice;
        });
    }

    // Divides the keys by their digit below bit `ate`, then sorts each class
    // and returns -1; or returns the digit's lowest bit when all the keys
    // share it, without moving them.
    template <int largura> int digito(chave *inicio, chave *fim, int ate) {
        const int baixo = std::max(0, ate - largura);
        const std::uint64_t mascara = (std::uint64_t{1} << (ate - baixo)) - 1;
        const auto digito_de = [baixo, mascara](const chave &k) {
            return static_cast<std::size_t>((pedaco(k) >> baixo) & mascara);
        };
        constexpr std::size_t maximo = std::size_t{1} << largura;
        std::uint32_t comeco[maximo + 1] = {};
        for (const chave *k = inicio; k != fim; ++k) {
            ++comeco[digito_de(*k) + 1];
        }
        const std::size_t classes = mascara + 1;
        std::uint32_t maior = 0;
        for (std::size_t d = 0; d < classes; ++d) {
            maior = std::max(maior, comeco[d + 1]);
            comeco[d + 1] += comeco[d];
        }
        if (maior == static_cast<std::size_t>(fim - inicio)) {
            return baixo;
        }
        std::uint32_t livre[maximo];
        std::copy(comeco, comeco + classes, livre);
        const auto n = static_cast<std::size_t>(fim - inicio);
        if (n <= tamanho_auxiliar) {
            // Each key copied to its place beside and back: no chain of swaps
            // that waits on itself, as in place.
            auxiliar_.resize(tamanho_auxiliar);
            for (const chave *k = inicio; k != fim; ++k) {
                auxiliar_[livre[digito_de(*k)]++] = *k;
            }
            std::copy(auxiliar_.begin(), auxiliar_.begin() + static_cast<std::ptrdiff_t>(n),
                      inicio);
        } else {
            distribui(
                inicio, classes, livre, [&comeco](std::size_t d) { return comeco[d + 1]; },
                digito_de);
        }
        for (std::size_t d = 0; d < classes; ++d) {
            if (comeco[d + 1] - comeco[d] > 1) {
                radix(inicio + comeco[d], inicio + comeco[d + 1], baixo);
            }
        }
        return -1;
    }

    // Room beside the keys for a group of up to 65,536 (768 KiB).
    static constexpr std::size_t tamanho_auxiliar = std::size_t{1} << 16;
    std::vector<chave> auxiliar_;

    const std::vector<cli *> &registro_;
    // Tables of 1024 places to begin with, 131,072 at most (0xFFFF values).
    tabela_de_valores tabelas_[pedacos] = {{10, 17}, {10, 17}, {10, 17}, {10, 17}};
};

} // namespace

chave chave_de(const cli &registro, std::uint32_t indice) {
    const std::uint64_t prefixo = pedaco_do_nome(registro.nome, 0);
    return {static_cast<std::uint32_t>(prefixo >> 32), static_cast<std::uint32_t>(prefixo), indice};
}

void ordena_chaves(const std::vector<cli *> &registros, std::vector<chave> &chaves) {
    if (chaves.size() > 1 &&
        !ordenacao_por_postos(registros).ordena(chaves.data(), chaves.data() + chaves.size())) {
        ordenacao(registros).ordena(chaves.data(), chaves.data() + chaves.size());
    }
}

void ordena_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini) {
    ordena_chaves(registros, chaves);
    poe_em_ordem_e_liga(registros, chaves, ini);
}
