// A ZIP archive held in memory, read part by part through minizip: all the
// workbook reader knows of the file. A part may not inflate past the smaller
// of 4 GiB and 200 times its compressed size, checked against what the
// archive's directory declares and again while it inflates, so a small
// hostile file cannot make the reader inflate without end. Reasons are in
// Portuguese and name the part; no errno: the bytes are in memory already.
#pragma once

#include "workbook/cells.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unzip.h>

namespace pasta_de_trabalho {

// The bytes minizip reads, and where it has got to.
struct memoria_zip {
    std::string_view dados;
    std::uint64_t pos = 0;
    const ao_ler_bytes *ao_ler = nullptr; // told the bytes handed out so far
    std::uint64_t lidos = 0;
};

// The archive in `dados`, which outlive it; `zip` is null when they hold no
// ZIP archive (damaged or cut short). Not copyable.
struct arquivo_zip {
    memoria_zip memoria;
    unzFile zip = nullptr;

    explicit arquivo_zip(std::string_view dados, const ao_ler_bytes *ao_ler = nullptr);
    ~arquivo_zip();
    arquivo_zip(const arquivo_zip &) = delete;
    arquivo_zip &operator=(const arquivo_zip &) = delete;

    // Whether the archive holds the part `nome`, which then becomes the
    // current one. Part names are compared without case, as the package
    // format has them.
    bool tem(const std::string &nome) { return unzLocateFile(zip, nome.c_str(), 2) == UNZ_OK; }
};

// Takes each block of a part as it inflates, and then an empty one once the
// part is whole and its checksum right; false to read no further.
using consumidor_de_parte = std::function<bool(const char *dados, std::size_t tamanho)>;

// Inflates the part `nome` block by block into `consome`. True when the part
// was read whole, or when `consome` stopped it (`parou` then says so and its
// own reason stands); false with the reason in `motivo` when the part is
// missing, encrypted, damaged or over the limit. What `consome` throws goes
// through (the archive is closed by its destructor).
bool le_parte(arquivo_zip &zip, const std::string &nome, const consumidor_de_parte &consome,
              std::string &motivo, bool &parou);

} // namespace pasta_de_trabalho
