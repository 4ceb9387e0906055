// valida_cpf against a model: 11 or 14 characters, exactly eleven digits,
// not all the same, and the two modulus-11 check digits.
#include "base/validation.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool model_cpf(const std::string &t) {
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
    bool equal = true;
    for (int x : d) {
        equal = equal && x == d[0];
    }
    if (equal) {
        return false;
    }
    for (int k = 9; k <= 10; ++k) {
        int sum = 0;
        for (int i = 0; i < k; ++i) {
            sum += d[i] * (k + 1 - i);
        }
        const int check_digit = sum % 11 < 2 ? 0 : 11 - sum % 11;
        if (check_digit != d[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data_bytes, std::size_t n) {
    std::string text(reinterpret_cast<const char *>(data_bytes), n < 64 ? n : 64);
    text = text.c_str(); // up to the first zero byte, as the program sees it
    if ((valida_cpf(text.c_str()) != 0) != model_cpf(text)) {
        std::abort();
    }
    return 0;
}
