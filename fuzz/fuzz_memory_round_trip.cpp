// Load, save, load again on any bytes, all in memory: the load's own steps
// (each whole image decoded, its sort key taken, the records put in list
// order), the save's encoding of the list in list order into a buffer, and
// the load again from that buffer. Several times faster than the round trip
// through real files, which stays the one that covers the reading and the
// save itself.
#include "client_file.h"
#include "load_order.h"
#include "modelo.h"

#include <cstdlib>
#include <vector>

namespace {

// The list the bytes load into, held against the model's.
cli *carrega(const std::uint8_t *dados, std::size_t n,
             const std::vector<modelo::cliente> &esperada) {
    std::vector<cli *> registros;
    std::vector<chave> chaves;
    for (std::size_t i = 0; i + tamanho_imagem <= n; i += tamanho_imagem) {
        cli *novo = novo_cliente();
        if (novo == nullptr) {
            std::abort();
        }
        registros.push_back(novo);
        decodifica_imagem(dados + i, *novo);
        chaves.push_back(chave_de(*novo, static_cast<std::uint32_t>(registros.size() - 1)));
    }
    cli *lista = nullptr;
    ordena_e_liga(registros, chaves, lista);
    if (!modelo::confere(lista, esperada)) {
        std::abort();
    }
    return lista;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    const auto esperada = modelo::carga(dados, n);
    cli *primeira = carrega(dados, n, esperada);

    std::vector<std::uint8_t> salvo;
    salvo.reserve(tamanho_imagem * esperada.size());
    for (const cli *r = primeira; r != nullptr; r = r->prox) {
        salvo.resize(salvo.size() + tamanho_imagem);
        codifica_imagem(*r, salvo.data() + salvo.size() - tamanho_imagem);
    }
    if (salvo.size() != tamanho_imagem * esperada.size()) {
        std::abort();
    }
    cli *segunda = carrega(salvo.data(), salvo.size(), esperada);
    desaloca_tudo(primeira);
    desaloca_tudo(segunda);
    return 0;
}
