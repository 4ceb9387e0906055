// The record image decoder on any bytes: every field as the model reads it,
// every text terminated within its field, and encoding what was decoded
// gives an image that decodes to the same record.
#include "client_file.h"
#include "modelo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    for (std::size_t i = 0; i + tamanho_imagem <= n; i += tamanho_imagem) {
        cli r{};
        decodifica_imagem(dados + i, r);
        if (!modelo::igual(r, modelo::decodifica(dados + i))) {
            std::abort();
        }
        unsigned char img[tamanho_imagem];
        codifica_imagem(r, img);
        const oracle::Record m = modelo::decodifica(img);
        if (!modelo::igual(r, m)) {
            std::abort();
        }
        // Zeros after each terminator and in the link slot.
        const std::size_t campos[][2] = {{4, 30}, {34, 15}, {57, 11}, {68, 4}};
        for (const auto &[inicio, largura] : campos) {
            const std::size_t usados =
                largura == 4 ? 0 : std::strlen(reinterpret_cast<char *>(img + inicio));
            for (std::size_t k = usados; k < largura; ++k) {
                if (img[inicio + k] != 0) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
