// Compiled and linked at configuration time with the flags pkg-config gives
// for libxlsxwriter: the .xlsx export is built only where this builds (the
// library's flags ask for -lz, whose libz.so only zlib's development package
// ships).
#include <xlsxwriter.h>

int main() {
    lxw_workbook *workbook = workbook_new(nullptr);
    return workbook == nullptr ? 0 : workbook_close(workbook) != LXW_NO_ERROR;
}
