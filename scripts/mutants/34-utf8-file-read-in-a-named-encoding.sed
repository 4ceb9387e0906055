# file: tools/import/import_csv.cpp
# A UTF-8 file read with --codificacao is decoded a second time, its letters garbled.
s/    if (e.primeiro_multibyte != std::string::npos) {/    if (false) {/
