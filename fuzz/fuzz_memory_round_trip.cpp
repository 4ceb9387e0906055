// Load, save, load again on any bytes, all in memory: the load's own steps
// (each whole image decoded, its sort key taken, the records put in list
// order), the save's encoding of the list in list order into a buffer, and
// the load again from that buffer. Several times faster than the round trip
// through real files, which stays the one that covers the reading and the
// save itself.
#include "oracle_adapter.h"
#include "register/client_file.h"
#include "register/load_order.h"

#include <cstdlib>
#include <vector>

namespace {

// The list the bytes load into, held against the oracle's.
cli *load(const std::uint8_t *data_bytes, std::size_t n,
          const std::vector<oracle::Record> &expected) {
    std::vector<cli *> records;
    std::vector<chave> keys;
    for (std::size_t i = 0; i + tamanho_imagem <= n; i += tamanho_imagem) {
        cli *record = novo_cliente();
        if (record == nullptr) {
            std::abort();
        }
        records.push_back(record);
        decodifica_imagem(data_bytes + i, *record);
        keys.push_back(chave_de(*record, static_cast<std::uint32_t>(records.size() - 1)));
    }
    cli *list = nullptr;
    ordena_e_liga(records, keys, list);
    if (!adapter::same_list(list, expected)) {
        std::abort();
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data_bytes, std::size_t n) {
    const auto expected = adapter::loaded_list(data_bytes, n);
    cli *first_load = load(data_bytes, n, expected);

    std::vector<std::uint8_t> saved;
    saved.reserve(tamanho_imagem * expected.size());
    for (const cli *r = first_load; r != nullptr; r = r->prox) {
        saved.resize(saved.size() + tamanho_imagem);
        codifica_imagem(*r, saved.data() + saved.size() - tamanho_imagem);
    }
    if (saved.size() != tamanho_imagem * expected.size()) {
        std::abort();
    }
    cli *second_load = load(saved.data(), saved.size(), expected);
    desaloca_tudo(first_load);
    desaloca_tudo(second_load);
    return 0;
}
