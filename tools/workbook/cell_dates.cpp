#include "workbook/cell_dates.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace {

// The decimal number `s` holds, all digits; false for an empty text.
bool digitos(std::string_view s, int &valor) {
    valor = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        valor = valor * 10 + (c - '0');
    }
    return !s.empty();
}

// "AAAA-MM-DD", alone or followed by a time of 00:00:00 (fraction of zeros
// and a "Z" allowed).
bool data_iso(std::string_view v, data_civil &data, std::string &motivo) {
    if (v.size() < 10 || v[4] != '-' || v[7] != '-' || !digitos(v.substr(0, 4), data.ano) ||
        !digitos(v.substr(5, 2), data.mes) || !digitos(v.substr(8, 2), data.dia) || data.mes < 1 ||
        data.mes > 12 || data.dia < 1 || data.dia > dias_do_mes(data.mes, data.ano)) {
        motivo = "data inválida: " + std::string(v);
        return false;
    }
    std::string_view hora = v.substr(10);
    if (hora.empty())
        return true;
    if (hora.ends_with('Z'))
        hora.remove_suffix(1);
    bool meia_noite = hora.starts_with("T00:00:00");
    if (meia_noite) {
        std::string_view resto = hora.substr(9);
        if (!resto.empty())
            meia_noite = resto[0] == '.' && resto.size() > 1 &&
                         resto.find_first_not_of('0', 1) == std::string_view::npos;
    }
    if (!meia_noite) {
        motivo = "a data tem hora: " + std::string(v);
        return false;
    }
    return true;
}

// A number shown as a date: a whole serial day of `sistema`, from 01/03/1900
// on in the 1900 system, up to year 9999.
bool data_serial(std::string_view v, sistema_datas sistema, data_civil &data, std::string &motivo) {
    double serial = 0;
    auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), serial);
    if (erro != std::errc{} || fim != v.data() + v.size() || !std::isfinite(serial)) {
        motivo = "número de data inválido: " + std::string(v);
        return false;
    }
    if (serial < 0 || serial != std::floor(serial)) {
        motivo = "número de data negativo ou com hora: " + std::string(v);
        return false;
    }
    if (sistema == sistema_datas::d1900 && serial < primeiro_serial_exato_1900) {
        motivo = "número de data anterior a 01/03/1900, ambíguo: " + std::string(v);
        return false;
    }
    // Past any day of year 9999 in either system, and small enough to convert.
    if (serial > 3e6) {
        motivo = "data depois do ano 9999: " + std::string(v);
        return false;
    }
    data = dia_do_serial(static_cast<std::int64_t>(serial), sistema);
    if (data.ano > 9999) {
        motivo = "data depois do ano 9999: " + std::string(v);
        return false;
    }
    return true;
}

} // namespace

bool data_da_celula(const celula &c, sistema_datas sistema, data_civil &data, std::string &motivo) {
    if (c.tipo == tipo_celula::data)
        return data_iso(c.valor, data, motivo);
    if (c.tipo == tipo_celula::numero && c.formato_data)
        return data_serial(c.valor, sistema, data, motivo);
    motivo = "a célula não é uma data";
    return false;
}
