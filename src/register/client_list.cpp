#include "register/client_list.h"

#include "register/load_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

unsigned char maiuscula(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int stricmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = maiuscula(static_cast<unsigned char>(*a));
        const int cb = maiuscula(static_cast<unsigned char>(*b));
        if (ca != cb) {
            return ca - cb;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

// Defined by nothing the program is built from: a library preloaded by the
// storage-failure tests defines it to refuse a record's storage (`tamanho`
// bytes) as an exhausted memory would, at the record it chooses.
extern "C" [[gnu::weak]] bool cad_client_recusa_registro(std::size_t tamanho) noexcept;

namespace {

// The blocks the records' slots are cut from, each 2 MiB-aligned so that the
// kernel can back it with huge pages (a 4 KiB page fault per 46 records cost
// about half of a load's decoding).
class reserva_de_registros {
  public:
    cli *obtem() noexcept {
        if (cad_client_recusa_registro != nullptr && cad_client_recusa_registro(sizeof(cli))) {
            return nullptr;
        }
        cli *vaga = livres_;
        if (vaga != nullptr) {
            marca_em_uso(vaga);
            livres_ = vaga->prox;
            std::memset(vaga, 0, sizeof(cli)); // its padding too, as a fresh slot's
        } else {
            if (proxima_ == fim_ && !novo_bloco()) {
                return nullptr;
            }
            vaga = proxima_++; // a fresh block's bytes are zero already
        }
        ++em_uso_;
        return vaga;
    }

    void devolve(cli *vaga) noexcept {
        vaga->prox = livres_;
        livres_ = vaga;
        marca_livre(vaga);
        if (--em_uso_ == 0) {
            devolve_blocos();
        }
    }

  private:
    static constexpr std::size_t pagina_grande = std::size_t{2} << 20;
    static constexpr std::size_t tamanho_bloco = 2 * pagina_grande;

    // A block as its first bytes hold it: the link to the block before.
    struct bloco {
        bloco *anterior;
    };
    static constexpr std::size_t cabecalho =
        (sizeof(bloco) + alignof(cli) - 1) & ~(alignof(cli) - 1);

    bool novo_bloco() noexcept {
        // Mapped one huge page wider, then trimmed to an aligned block.
        const std::size_t mapeado = tamanho_bloco + pagina_grande;
        void *p =
            mmap(nullptr, mapeado, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            return false;
        }
        auto *mapa = static_cast<unsigned char *>(p);
        const std::size_t antes =
            (pagina_grande - reinterpret_cast<std::uintptr_t>(p) % pagina_grande) % pagina_grande;
        unsigned char *b = mapa + antes;
        if (antes != 0) {
            munmap(mapa, antes);
        }
        if (const std::size_t depois = mapeado - antes - tamanho_bloco; depois != 0) {
            munmap(b + tamanho_bloco, depois);
        }
        // Only advice: a kernel without huge pages serves small ones.
        madvise(b, tamanho_bloco, MADV_HUGEPAGE);
        reinterpret_cast<bloco *>(b)->anterior = ultimo_;
        ultimo_ = reinterpret_cast<bloco *>(b);
        proxima_ = reinterpret_cast<cli *>(b + cabecalho);
        fim_ = proxima_ + (tamanho_bloco - cabecalho) / sizeof(cli);
        return true;
    }

    void devolve_blocos() noexcept {
        while (ultimo_ != nullptr) {
            bloco *anterior = ultimo_->anterior;
#if defined(__SANITIZE_ADDRESS__)
            __asan_unpoison_memory_region(ultimo_, tamanho_bloco);
#endif
            munmap(ultimo_, tamanho_bloco);
            ultimo_ = anterior;
        }
        livres_ = proxima_ = fim_ = nullptr;
    }

    // A released slot is out of bounds to the address sanitizer until it is
    // handed out again, as a freed allocation would be.
    static void marca_livre([[maybe_unused]] cli *vaga) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        __asan_poison_memory_region(vaga, sizeof(cli));
#endif
    }
    static void marca_em_uso([[maybe_unused]] cli *vaga) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        __asan_unpoison_memory_region(vaga, sizeof(cli));
#endif
    }

    bloco *ultimo_ = nullptr;
    cli *proxima_ = nullptr; // the next slot never handed out, in the last block
    cli *fim_ = nullptr;
    cli *livres_ = nullptr; // released slots, the last released first, through `prox`
    std::size_t em_uso_ = 0;
};

reserva_de_registros reserva;

} // namespace

cli *novo_cliente() noexcept {
    return reserva.obtem();
}

void libera_cliente(cli *registro) noexcept {
    if (registro != nullptr) {
        reserva.devolve(registro);
    }
}

void insere_ordenado(cli *&ini, cli *novo) {
    if (ini == nullptr || stricmp(ini->nome, novo->nome) > 0) {
        novo->prox = ini;
        ini = novo;
        return;
    }
    cli *atual = ini;
    while (atual->prox != nullptr && stricmp(atual->prox->nome, novo->nome) <= 0) {
        atual = atual->prox;
    }
    novo->prox = atual->prox;
    atual->prox = novo;
}

void insere_lote(cli *&ini, std::vector<cli *> &novos) {
    // Sorted as the load sorts: by name keys, and with the clients moved so
    // that the new records run through memory in list order.
    std::vector<chave> chaves;
    chaves.reserve(novos.size());
    for (std::size_t i = 0; i < novos.size(); ++i) {
        chaves.push_back(chave_de(*novos[i], static_cast<std::uint32_t>(i)));
    }
    cli *em_ordem = nullptr;
    ordena_e_liga(novos, chaves, em_ordem);
    cli **elo = &ini; // the link the next new record may take
    for (cli *novo : novos) {
        while (*elo != nullptr && stricmp((*elo)->nome, novo->nome) <= 0) {
            elo = &(*elo)->prox;
        }
        novo->prox = *elo;
        *elo = novo;
        elo = &novo->prox;
    }
}

cli *busca_codigo(cli *aux, std::int32_t codigo) {
    while (aux != nullptr && aux->codigo != codigo) {
        aux = aux->prox;
    }
    return aux;
}

void exclui(cli *&ini, cli *&aux) {
    if (cli *seguinte = aux->prox; seguinte != nullptr) {
        *aux = *seguinte;
        libera_cliente(seguinte);
    } else {
        if (aux == ini) {
            ini = nullptr;
        } else {
            cli *anterior = ini;
            while (anterior->prox != aux) {
                anterior = anterior->prox;
            }
            anterior->prox = nullptr;
        }
        libera_cliente(aux);
    }
    aux = nullptr;
}

void desaloca_tudo(cli *&ini) {
    while (ini != nullptr) {
        cli *liberado = ini;
        ini = ini->prox;
        libera_cliente(liberado);
    }
}
