// The client file: the record image, and loading a file of random clients
// with `le_clientes` against one `insere_ordenado` per image in file order.
#include "bench_support.h"
#include "register/client_file.h"
#include "register/load_order.h"
#include "register/report_line.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void codifica_imagem_de_cliente(benchmark::State &state) {
    auto registros = bancada::gera_registros(1024, 17u);
    unsigned char imagem[tamanho_imagem];
    std::size_t i = 0;
    for (auto _ : state) {
        codifica_imagem(*registros[i++ & 1023], imagem);
        benchmark::DoNotOptimize(imagem);
        benchmark::ClobberMemory();
    }
    bancada::libera_todos(registros);
}
BENCHMARK(codifica_imagem_de_cliente);

void decodifica_imagem_de_cliente(benchmark::State &state) {
    auto registros = bancada::gera_registros(1024, 19u);
    std::vector<unsigned char> imagens(1024 * tamanho_imagem);
    for (std::size_t i = 0; i < 1024; ++i) {
        codifica_imagem(*registros[i], imagens.data() + i * tamanho_imagem);
    }
    cli registro{};
    std::size_t i = 0;
    for (auto _ : state) {
        decodifica_imagem(imagens.data() + (i++ & 1023) * tamanho_imagem, registro);
        benchmark::DoNotOptimize(registro);
        benchmark::ClobberMemory();
    }
    bancada::libera_todos(registros);
}
BENCHMARK(decodifica_imagem_de_cliente);

// Both loaders read the same file of random clients; releasing the list is
// left out of the time.
template <bool (*carrega)(const char *, cli *&)> void carga(benchmark::State &state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string caminho = bancada::arquivo_aleatorio(n);
    for (auto _ : state) {
        cli *inicio = nullptr;
        if (!carrega(caminho.c_str(), inicio)) {
            state.SkipWithError("carga falhou");
            break;
        }
        state.PauseTiming();
        desaloca_tudo(inicio);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * tamanho_imagem);
}

bool carga_le_clientes(const char *caminho, cli *&ini) {
    return le_clientes(caminho, ini) == resultado_carga::carregado;
}

void le_clientes_arquivo(benchmark::State &state) {
    carga<carga_le_clientes>(state);
}
BENCHMARK(le_clientes_arquivo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void carga_por_insercao_arquivo(benchmark::State &state) {
    carga<bancada::carrega_por_insercao>(state);
}
BENCHMARK(carga_por_insercao_arquivo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// The save: every image through the safe rewrite, fsync included.
void grava_clientes_arquivo(benchmark::State &state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    cli *inicio = nullptr;
    le_clientes(bancada::arquivo_aleatorio(n).c_str(), inicio);
    const std::string destino = bancada::diretorio_de_trabalho() + "/gravado";
    for (auto _ : state) {
        if (grava_clientes(destino.c_str(), inicio) != resultado_gravacao::gravado) {
            state.SkipWithError("gravacao falhou");
            break;
        }
    }
    desaloca_tudo(inicio);
    state.SetBytesProcessed(state.iterations() * state.range(0) * tamanho_imagem);
}
BENCHMARK(grava_clientes_arquivo)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The records of the register the arguments name: arg 0 records, random
// letters (arg 1 = 0) or realistic names (arg 1 = 1), shown in the label.
std::vector<cli *> registros_do_estado(benchmark::State &state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool realista = state.range(1) != 0;
    state.SetLabel(realista ? "realistic" : "random");
    return bancada::gera_registros(realista ? bancada::cadastro::realista
                                            : bancada::cadastro::aleatorio,
                                   n, bancada::semente_de(n));
}

// The load's sort alone, on the keys of a register in file order: random
// letters (arg 1 = 0) or realistic names sharing long prefixes (arg 1 = 1).
void ordena_chaves_do_cadastro(benchmark::State &state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto registros = registros_do_estado(state);
    std::vector<chave> chaves(n);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < n; ++i) {
            chaves[i] = chave_de(*registros[i], static_cast<std::uint32_t>(i));
        }
        state.ResumeTiming();
        ordena_chaves(registros, chaves);
        benchmark::DoNotOptimize(chaves.data());
    }
    bancada::libera_todos(registros);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ordena_chaves_do_cadastro)
    ->ArgsProduct({{10000, 1000000, 10000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The general report's formatting alone, one line per client of a register.
void formata_linha_relatorio_do_cadastro(benchmark::State &state) {
    auto registros = registros_do_estado(state);
    char linha[tamanho_linha_relatorio];
    for (auto _ : state) {
        std::size_t total = 0;
        for (const cli *registro : registros) {
            total += formata_linha_relatorio(*registro, linha);
            benchmark::DoNotOptimize(linha);
        }
        benchmark::DoNotOptimize(total);
    }
    bancada::libera_todos(registros);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(formata_linha_relatorio_do_cadastro)
    ->ArgsProduct({{1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
