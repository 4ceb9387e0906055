// The client list: name comparison, ordered insertion, search by code and
// removal of the last record, on lists of random clients in name order whose
// records lie in memory in the shuffled order a loaded file gives them.
#include "bench_support.h"
#include "client_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// A list of `n` random clients in name order; `ordem[i]` is its i-th record.
struct lista_de_teste {
    cli *inicio = nullptr;
    std::vector<cli *> ordem;
};

lista_de_teste &lista_ordenada(std::size_t n) {
    static std::map<std::size_t, lista_de_teste> feitas;
    auto [it, nova] = feitas.try_emplace(n);
    if (nova) {
        it->second.ordem = bancada::gera_registros(n, 7u + static_cast<std::uint32_t>(n));
        std::stable_sort(it->second.ordem.begin(), it->second.ordem.end(),
                         [](const cli *a, const cli *b) { return stricmp(a->nome, b->nome) < 0; });
        it->second.inicio = bancada::liga_em_ordem(it->second.ordem);
    }
    return it->second;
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
    auto &lista = lista_ordenada(static_cast<std::size_t>(state.range(0)));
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
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// The query and the removal dialogues look up the code of the last record.
void busca_codigo_do_ultimo(benchmark::State &state) {
    auto &lista = lista_ordenada(static_cast<std::size_t>(state.range(0)));
    const std::int32_t codigo = lista.ordem.back()->codigo;
    for (auto _ : state) {
        benchmark::DoNotOptimize(busca_codigo(lista.inicio, codigo));
    }
}
BENCHMARK(busca_codigo_do_ultimo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The inclusion dialogue looks up a new code, which no record bears.
void busca_codigo_ausente(benchmark::State &state) {
    auto &lista = lista_ordenada(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(busca_codigo(lista.inicio, 0));
    }
}
BENCHMARK(busca_codigo_ausente)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The removal dialogue on the last record: the search by code, then `exclui`,
// which walks from the head to its predecessor. A copy goes back untimed.
void exclui_o_ultimo(benchmark::State &state) {
    auto &lista = lista_ordenada(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(exclui_o_ultimo)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
