// valida_data against the standard library's calendar, and ano_bissexto
// against its leap-year rule.
#include "base/validation.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Positions 2 and 5 are not examined here. "29/02/2000" gives dia 29, mes 2 and ano 2000, which
// ok() accepts because 2000 is a leap year; "31/04/2001" fails there.
bool model_date(const std::string &t) {
    if (t.size() != 10) {
        return false;
    }
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (t[i] < '0' || t[i] > '9') {
            return false;
        }
    }
    const unsigned dia = (t[0] - '0') * 10 + (t[1] - '0');
    const unsigned mes = (t[3] - '0') * 10 + (t[4] - '0');
    const int ano = std::stoi(t.substr(6, 4));
    const std::chrono::year_month_day data{std::chrono::year(ano), std::chrono::month(mes),
                                           std::chrono::day(dia)};
    // The calendar of std::chrono has a year 0, so ok() alone would accept "01/01/0000".
    return ano >= 1 && data.ok();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data_bytes, std::size_t n) {
    std::string text(reinterpret_cast<const char *>(data_bytes), n < 32 ? n : 32);
    text = text.c_str();
    if (valida_data(text.c_str()) != model_date(text)) {
        std::abort();
    }
    if (n >= 2) {
        std::int16_t ano;
        std::memcpy(&ano, data_bytes, 2);
        // std::chrono::year covers -32767 to 32767, so the lowest 16-bit value has no year to
        // compare with.
        if (ano > -32768 && (ano_bissexto(ano) == 1) != std::chrono::year(ano).is_leap()) {
            std::abort();
        }
    }
    return 0;
}
