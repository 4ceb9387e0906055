// valida_cpf against a model: 11 or 14 characters, exactly eleven digits,
// not all the same, and the two modulus-11 check digits.
#include "validation.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool modelo_cpf(const std::string &t) {
    if (t.size() != 11 && t.size() != 14) {
        return false;
    }
    std::vector<int> d;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            d.push_back(c - '0');
        }
    }
    if (d.size() != 11) {
        return false;
    }
    bool iguais = true;
    for (int x : d) {
        iguais = iguais && x == d[0];
    }
    if (iguais) {
        return false;
    }
    for (int k = 9; k <= 10; ++k) {
        int soma = 0;
        for (int i = 0; i < k; ++i) {
            soma += d[i] * (k + 1 - i);
        }
        const int dv = soma % 11 < 2 ? 0 : 11 - soma % 11;
        if (dv != d[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    std::string texto(reinterpret_cast<const char *>(dados), n < 64 ? n : 64);
    texto = texto.c_str(); // up to the first zero byte, as the program sees it
    if ((valida_cpf(texto.c_str()) != 0) != modelo_cpf(texto)) {
        std::abort();
    }
    return 0;
}
