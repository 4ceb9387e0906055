// The record image decoder on any bytes: every field as the model reads it,
// every text terminated within its field, and encoding what was decoded
// gives an image that decodes to the same record.
#include "oracle_adapter.h"
#include "register/client_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data_bytes, std::size_t n) {
    for (std::size_t i = 0; i + tamanho_imagem <= n; i += tamanho_imagem) {
        cli r{};
        decodifica_imagem(data_bytes + i, r);
        if (!adapter::same(r, adapter::decode_image(data_bytes + i))) {
            std::abort();
        }
        unsigned char img[tamanho_imagem];
        codifica_imagem(r, img);
        const oracle::Record m = adapter::decode_image(img);
        if (!adapter::same(r, m)) {
            std::abort();
        }
        // Byte for byte the model's image: zeros after each terminator and in
        // the link slot.
        const std::string expected = oracle::encode(adapter::as_record(r));
        if (expected.size() != tamanho_imagem ||
            std::memcmp(img, expected.data(), tamanho_imagem) != 0) {
            std::abort();
        }
    }
    return 0;
}
