// The importer's rules on what a workbook cell is, beside what it holds: a
// name, a CPF or a date of birth is typed, never computed, and a name is
// text. A formula's result there, or a name a sheet made a number ("007"
// typed becomes 7), would be stored as something nobody typed.
#pragma once

#include "import/import_rows.h"

#include <string>

// Why the cell `v` of column `c` (enum coluna) is refused for its origin:
// a formula (whatever its result) in the name, CPF or date column, or a
// plain number in the name column; each reason says how to keep the value
// as text. Empty when the cell's origin is no problem: a formula in the code
// or income column gives its result, a CPF as a number gets its zeros back
// (the field rules), and a formula without its result, an error or a
// boolean are refused by those rules in any column.
std::string recusa_pela_origem(const valor_lido &v, int c);
