#include "register/client_list.h"

#include "register/load_order.h"

#include <new>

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

cli *novo_cliente() noexcept {
    return new (std::nothrow) cli{};
}

void libera_cliente(cli *registro) noexcept {
    delete registro;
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
