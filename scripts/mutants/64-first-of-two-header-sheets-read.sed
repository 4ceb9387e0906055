# file: tools/import/import_workbook.cpp
# A second visible sheet with the header is read as well, not refused.
s/^        if (achou_) {$/        if (false) {/
