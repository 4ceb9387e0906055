// The calendar of the workbooks, one for the reader (workbook/cell_dates.h)
// and the writer (xlsx/xlsx_export.h): a day of the proleptic Gregorian
// calendar as a count of days, and the two systems a workbook numbers its
// days in.
//   - 1900 system: serial 1 is 01/01/1900, but the system counts a
//     29/02/1900 that never was, so a serial names its day only from 61
//     (01/03/1900) on: from there, days since 30/12/1899.
//   - 1904 system: days since 01/01/1904.
// The leap years are the register's own (ano_bissexto, base/validation.h).
// Pure functions: they keep nothing, and set no errno.
#pragma once

#include <cstdint>

struct data_civil {
    int dia = 0, mes = 0, ano = 0;
};

enum class sistema_datas { d1900, d1904 };

// The first serial of the 1900 system that names its day: 01/03/1900.
inline constexpr std::int64_t primeiro_serial_exato_1900 = 61;

// The number of days of month `mes` (1 to 12) in year `ano`.
int dias_do_mes(int mes, int ano);

// Days from 01/01/1970 to `data` (negative before it), `data` a valid date.
std::int64_t dias_desde_1970(const data_civil &data);

// The date `dias` days after 01/01/1970 (before it when negative).
data_civil data_dos_dias(std::int64_t dias);

// The serial of `data`, a valid date, in `sistema`; in the 1900 system it
// names `data` only from 01/03/1900 on (primeiro_serial_exato_1900).
std::int64_t serial_do_dia(const data_civil &data, sistema_datas sistema);

// The date whose serial in `sistema` is `serial`; in the 1900 system, right
// only from primeiro_serial_exato_1900 on.
data_civil dia_do_serial(std::int64_t serial, sistema_datas sistema);
