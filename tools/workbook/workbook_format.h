// What kind of file the importer was given, told by its first bytes and, for
// a compound file, by the names in its directory; never by the file's name.
// Needs no library, so a build without the workbook reader can still name a
// workbook it cannot read.
#pragma once

#include <string_view>

enum class formato_arquivo {
    texto,         // anything else: read as CSV
    pasta_zip,     // a ZIP archive ("PK\3\4"): a .xlsx or .ods workbook, or no workbook at all
    pasta_cifrada, // a compound file holding an encrypted workbook ("EncryptedPackage")
    xls_antigo,    // a compound file without that stream: an old .xls
};

// The kind of `dados`, the whole file. A compound file whose directory cannot
// be walked is taken for an old .xls: either way the importer refuses it.
formato_arquivo identifica_formato(std::string_view dados);
