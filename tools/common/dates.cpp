#include "common/dates.h"

#include "base/validation.h"

namespace {

// Days from 01/01/1970 to a date of the proleptic Gregorian calendar, the
// year counted from March so that the leap day ends it.
constexpr std::int64_t dias_ate(std::int64_t ano, unsigned mes, unsigned dia) {
    ano -= mes <= 2 ? 1 : 0;
    const std::int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
    const auto ano_da_era = static_cast<unsigned>(ano - era * 400);
    const unsigned dia_do_ano = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const unsigned dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
    return era * 146097 + static_cast<std::int64_t>(dia_da_era) - 719468;
}

// Day 0 of each system, in days since 01/01/1970.
constexpr std::int64_t dia_zero_1900 = dias_ate(1899, 12, 30);
constexpr std::int64_t dia_zero_1904 = dias_ate(1904, 1, 1);
static_assert(dia_zero_1900 == -25569 && dia_zero_1904 == -24107);
static_assert(dias_ate(1900, 3, 1) - dia_zero_1900 == primeiro_serial_exato_1900);

std::int64_t dia_zero(sistema_datas sistema) {
    return sistema == sistema_datas::d1900 ? dia_zero_1900 : dia_zero_1904;
}

} // namespace

int dias_do_mes(int mes, int ano) {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && ano_bissexto(ano) != 0 ? 29 : dias[mes - 1];
}

std::int64_t dias_desde_1970(const data_civil &data) {
    return dias_ate(data.ano, static_cast<unsigned>(data.mes), static_cast<unsigned>(data.dia));
}

data_civil data_dos_dias(std::int64_t dias) {
    const std::int64_t z = dias + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(d), static_cast<int>(m), static_cast<int>(y + (m <= 2))};
}

std::int64_t serial_do_dia(const data_civil &data, sistema_datas sistema) {
    return dias_desde_1970(data) - dia_zero(sistema);
}

data_civil dia_do_serial(std::int64_t serial, sistema_datas sistema) {
    return data_dos_dias(serial + dia_zero(sistema));
}
