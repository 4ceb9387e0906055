// The client list: name comparison, ordered insertion, search by code and
// removal of the last record, on lists of random clients in name order. A
// list is either loaded from a file by `le_clientes`, which lays the records
// out in list order, or built from records left in the shuffled order of their
// allocation, as a long run of inclusions and removals may leave them: the
// walk then waits on memory at every record.
#include "bench_support.h"
#include "register/client_file.h"
#include "register/client_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

enum disposicao { carregada = 0, embaralhada = 1 };

// A list of `n` random clients in name order; `ordem[i]` is its i-th record.
struct lista_de_teste {
    cli *inicio = nullptr;
    std::vector<cli *> ordem;
};

lista_de_teste &lista_ordenada(std::size_t n, int como) {
    static std::map<std::pair<std::size_t, int>, lista_de_teste> feitas;
    auto [it, nova] = feitas.try_emplace({n, como});
    lista_de_teste &lista = it->second;
    if (!nova) {
        return lista;
    }
    if (como == carregada) {
        le_clientes(bancada::arquivo_aleatorio(n).c_str(), lista.inicio);
        for (cli *aux = lista.inicio; aux != nullptr; aux = aux->prox) {
            lista.ordem.push_back(aux);
        }
    } else {
        lista.ordem = bancada::gera_registros(n, 7u + static_cast<std::uint32_t>(n));
        std::stable_sort(lista.ordem.begin(), lista.ordem.end(),
                         [](const cli *a, const cli *b) { return stricmp(a->nome, b->nome) < 0; });
        lista.inicio = bancada::liga_em_ordem(lista.ordem);
    }
    return lista;
}

void nomeia(benchmark::State &state) {
    state.SetLabel(state.range(1) == carregada ? "loaded" : "shuffled");
}

// Two names that agree, up to letter case, in their first `comum` bytes.
void stricmp_prefixo_comum(benchmark::State &state) {
    const auto comum = static_cast<std::size_t>(state.range(0));
    std::string a(comum, 'm');
    std::string b(comum, 'M');
    a += "a";
    b += "B";
    for (auto _ : state) {
        benchmark::DoNotOptimize(stricmp(a.c_str(), b.c_str()));
    }
}
BENCHMARK(stricmp_prefixo_comum)->Arg(0)->Arg(4)->Arg(12)->Arg(28);

// Every pair of neighbours in a pool of random names: the typical comparison.
void stricmp_nomes_aleatorios(benchmark::State &state) {
    auto registros = bancada::gera_registros(4096, 11u);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stricmp(registros[i]->nome, registros[(i + 1) & 4095]->nome));
        i = (i + 1) & 4095;
    }
    bancada::libera_todos(registros);
}
BENCHMARK(stricmp_nomes_aleatorios);

void desliga(lista_de_teste &lista, cli *registro) {
    cli **elo = &lista.inicio;
    while (*elo != registro) {
        elo = &(*elo)->prox;
    }
    *elo = registro->prox;
}

// One new random client into a list of n; it is unlinked again untimed.
void insere_ordenado_em_lista(benchmark::State &state) {
    auto &lista =
        lista_ordenada(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    nomeia(state);
    auto novos = bancada::gera_registros(256, 13u);
    std::size_t i = 0;
    for (auto _ : state) {
        cli *novo = novos[i++ & 255];
        insere_ordenado(lista.inicio, novo);
        state.PauseTiming();
        desliga(lista, novo);
        state.ResumeTiming();
    }
    bancada::libera_todos(novos);
}
BENCHMARK(insere_ordenado_em_lista)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {carregada}})
    ->Unit(benchmark::kMicrosecond);

// The query and the removal dialogues look up the code of the last record.
void busca_codigo_do_ultimo(benchmark::State &state) {
    auto &lista =
        lista_ordenada(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    nomeia(state);
    const std::int32_t codigo = lista.ordem.back()->codigo;
    for (auto _ : state) {
        benchmark::DoNotOptimize(busca_codigo(lista.inicio, codigo));
    }
}
BENCHMARK(busca_codigo_do_ultimo)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {carregada, embaralhada}})
    ->Unit(benchmark::kMillisecond);

// The inclusion dialogue looks up a new code, which no record bears.
void busca_codigo_ausente(benchmark::State &state) {
    auto &lista =
        lista_ordenada(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    nomeia(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(busca_codigo(lista.inicio, 0));
    }
}
BENCHMARK(busca_codigo_ausente)
    ->ArgsProduct({{1000000}, {carregada, embaralhada}})
    ->Unit(benchmark::kMillisecond);

// The removal dialogue on the last record: the search by code, then `exclui`,
// which walks from the head to its predecessor. A copy goes back untimed.
void exclui_o_ultimo(benchmark::State &state) {
    auto &lista =
        lista_ordenada(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    nomeia(state);
    for (auto _ : state) {
        cli *aux = busca_codigo(lista.inicio, lista.ordem.back()->codigo);
        state.PauseTiming();
        cli copia = *aux;
        state.ResumeTiming();
        exclui(lista.inicio, aux);
        state.PauseTiming();
        cli *novo = novo_cliente();
        *novo = copia;
        novo->prox = nullptr;
        lista.ordem.back() = novo;
        (*(lista.ordem.end() - 2))->prox = novo;
        state.ResumeTiming();
    }
}
BENCHMARK(exclui_o_ultimo)
    ->ArgsProduct({{1000, 1000000}, {carregada, embaralhada}})
    ->Unit(benchmark::kMillisecond);

} // namespace
