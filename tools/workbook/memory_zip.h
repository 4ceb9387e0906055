// A ZIP archive held in memory, read part by part through minizip: all the
// workbook reader knows of the file. The sizes the archive's headers declare
// are never trusted: a part may not inflate past 4 GiB nor past 200 times
// the compressed bytes really read for it, and all the parts of a file
// together not past 4 GiB nor 200 times the file's size, counted block by
// block while they inflate; each part's checksum is checked on what really
// inflated. The central directory is read once, into an index, and an
// archive holding two entries of one name (compared without case) is
// refused: programs disagree on which of them is the part. A part is read
// at most once, so no number of references to one part multiplies its
// cost. Reasons are in Portuguese and name the part; no errno: the bytes are
// in memory already.
#pragma once

#include "workbook/cells.h"
#include "workbook/file_budget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <unzip.h>

namespace pasta_de_trabalho {

// The bytes minizip reads, where it has got to, and how many it has read in
// all (what a part's inflation is bounded by).
struct memoria_zip {
    std::string_view dados;
    std::uint64_t pos = 0;
    const ao_ler_bytes *ao_ler = nullptr; // told the bytes handed out so far
    std::uint64_t lidos = 0;
};

// The archive in `dados`, which outlive it; `zip` is null when they hold no
// ZIP archive (damaged or cut short), and `defeito` says why an archive
// minizip opened is still refused (a damaged central directory, two entries
// of one name). Not copyable.
struct arquivo_zip {
    memoria_zip memoria;
    unzFile zip = nullptr;
    std::string defeito;
    std::unordered_map<std::string, unz64_file_pos> indice; // by name in lower case
    std::unordered_set<std::string> lidas;                  // parts read, in lower case
    std::uint64_t inflados = 0; // bytes inflated from all the parts so far
    orcamento_da_pasta orcamento;

    explicit arquivo_zip(std::string_view dados, const ao_ler_bytes *ao_ler = nullptr);
    ~arquivo_zip();
    arquivo_zip(const arquivo_zip &) = delete;
    arquivo_zip &operator=(const arquivo_zip &) = delete;

    // Whether the archive holds the part `nome`, which then becomes the
    // current one. Part names are compared without case, as the package
    // format has them; one lookup in the index, whatever the number of
    // entries. False on an archive with a `defeito`.
    bool tem(const std::string &nome);
};

// Takes each block of a part as it inflates, and then an empty one once the
// part is whole and its checksum right; false to read no further.
using consumidor_de_parte = std::function<bool(const char *dados, std::size_t tamanho)>;

// Inflates the part `nome` block by block into `consome`. True when the part
// was read whole, or when `consome` stopped it (`parou` then says so and its
// own reason stands); false with the reason in `motivo` when the part is
// missing, encrypted, damaged (its checksum wrong), over a limit of its own
// or of the file's, or was read already. What `consome` throws goes
// through (the archive is closed by its destructor).
bool le_parte(arquivo_zip &zip, const std::string &nome, const consumidor_de_parte &consome,
              std::string &motivo, bool &parou);

} // namespace pasta_de_trabalho
