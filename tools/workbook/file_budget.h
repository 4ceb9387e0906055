// What one workbook file may hold whole in memory, whatever part holds it:
// the shared strings (and whatever else a reader keeps past the row it is
// on) are charged here as they grow, so a small file cannot make the reader
// hold gigabytes through many parts each within its own limits. One budget
// per file, kept by its archive (memory_zip.h); the handlers of xml_parser.h
// charge it through tratador_xml::guarda_texto and guarda_textos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pasta_de_trabalho {

// Text held whole, in all: 24 times the file's size, at least 16 MiB and at
// most 512 MiB (a legitimate file's distinct texts deflate to far less than
// a 24th of them, and a small hostile file's text then stays within what a
// reader may take for it, growth of its buffer included); and how many
// separate texts (each costs an entry of its own besides its bytes).
inline constexpr std::uint64_t razao_bytes_guardados = 24;
inline constexpr std::uint64_t min_bytes_guardados = std::uint64_t{16} << 20;  // 16 MiB
inline constexpr std::uint64_t max_bytes_guardados = std::uint64_t{512} << 20; // 512 MiB
inline constexpr std::uint64_t max_textos_guardados = 8000000;

struct orcamento_da_pasta {
    std::uint64_t limite_bytes = min_bytes_guardados; // set from the file's size
    std::uint64_t bytes = 0;                          // text held whole so far
    std::uint64_t textos = 0;                         // texts held whole so far
};

// The budget of a file of `tamanho` bytes, nothing charged yet.
inline orcamento_da_pasta orcamento_para(std::uint64_t tamanho) {
    orcamento_da_pasta o;
    const std::uint64_t proporcional =
        tamanho > max_bytes_guardados ? max_bytes_guardados : tamanho * razao_bytes_guardados;
    o.limite_bytes = proporcional < min_bytes_guardados   ? min_bytes_guardados
                     : proporcional > max_bytes_guardados ? max_bytes_guardados
                                                          : proporcional;
    return o;
}

// Charges `bytes` of text held whole. False, charging nothing, with the
// reason in `motivo` (not naming the part) when the file would then hold
// more than its `limite_bytes`.
inline bool gasta_bytes(orcamento_da_pasta &o, std::size_t bytes, std::string &motivo) {
    if (bytes > o.limite_bytes - o.bytes) {
        motivo = "a pasta de trabalho guardaria mais de " + std::to_string(o.limite_bytes) +
                 " bytes de texto (o limite do arquivo: 24 vezes o seu tamanho, de 16 MiB a "
                 "512 MiB)";
        return false;
    }
    o.bytes += bytes;
    return true;
}

// Charges `n` more texts held whole. False, charging nothing, with the
// reason in `motivo` when the file would then hold more than
// max_textos_guardados of them.
inline bool gasta_textos(orcamento_da_pasta &o, std::uint64_t n, std::string &motivo) {
    if (n > max_textos_guardados - o.textos) {
        motivo = "a pasta de trabalho guardaria mais de " + std::to_string(max_textos_guardados) +
                 " textos (o limite do arquivo)";
        return false;
    }
    o.textos += n;
    return true;
}

} // namespace pasta_de_trabalho
