// The day a workbook cell stands for: a date cell, as ISO text (an .ods
// date, an .xlsx cell of type d), or a number shown as a date, a serial in
// the workbook's date system (common/dates.h).
#pragma once

#include "common/dates.h"
#include "workbook/cells.h"

#include <string>

// The day of a date cell (ISO, time 00:00:00 or none) or of a date-formatted
// number (a serial day in the workbook's system). Refused, with the reason in
// `motivo`: a time of day, a fractional or negative serial, in the 1900
// system a serial below 61 (the system counts a 29/02/1900 that never was, so
// those days are ambiguous), a year past 9999, any other cell.
bool data_da_celula(const celula &c, sistema_datas sistema, data_civil &data, std::string &motivo);
