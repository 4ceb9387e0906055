# file: tools/workbook/memory_zip.cpp
# Each lookup of a part walks the central directory again.
s/^\( *\)return achada != indice\.end() && unzGoToFilePos64(zip, &achada->second) == UNZ_OK;$/\1return unzLocateFile(zip, nome.c_str(), 2) == UNZ_OK;/
