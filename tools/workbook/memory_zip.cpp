#include "workbook/memory_zip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pasta_de_trabalho {

namespace {

constexpr std::uint64_t limite_absoluto_parte = std::uint64_t{4} << 30; // 4 GiB
constexpr std::uint64_t razao_maxima = 200;
constexpr std::size_t bloco = std::size_t{64} * 1024;

// minizip's file functions over the bytes in memory: reading and seeking
// only.

voidpf abre_memoria(voidpf opaco, const void *, int) {
    return opaco;
}

uLong le_memoria(voidpf, voidpf fluxo, void *destino, uLong tamanho) {
    auto &m = *static_cast<memoria_zip *>(fluxo);
    std::uint64_t resta = m.pos < m.dados.size() ? m.dados.size() - m.pos : 0;
    std::uint64_t n = std::min<std::uint64_t>(resta, tamanho);
    std::memcpy(destino, m.dados.data() + m.pos, n);
    m.pos += n;
    m.lidos += n;
    if (m.ao_ler != nullptr) {
        (*m.ao_ler)(m.lidos);
    }
    return static_cast<uLong>(n);
}

uLong escreve_memoria(voidpf, voidpf, const void *, uLong) {
    return 0;
}

ZPOS64_T posicao_memoria(voidpf, voidpf fluxo) {
    return static_cast<memoria_zip *>(fluxo)->pos;
}

long busca_memoria(voidpf, voidpf fluxo, ZPOS64_T deslocamento, int origem) {
    auto &m = *static_cast<memoria_zip *>(fluxo);
    std::uint64_t base = origem == ZLIB_FILEFUNC_SEEK_SET   ? 0
                         : origem == ZLIB_FILEFUNC_SEEK_CUR ? m.pos
                                                            : m.dados.size();
    if (deslocamento > m.dados.size() || base > m.dados.size() - deslocamento)
        return -1;
    m.pos = base + deslocamento;
    return 0;
}

int fecha_memoria(voidpf, voidpf) {
    return 0;
}
int erro_memoria(voidpf, voidpf) {
    return 0;
}

} // namespace

arquivo_zip::arquivo_zip(std::string_view dados, const ao_ler_bytes *ao_ler)
    : memoria{dados, 0, ao_ler} {
    zlib_filefunc64_def funcoes{abre_memoria,  le_memoria,    escreve_memoria, posicao_memoria,
                                busca_memoria, fecha_memoria, erro_memoria,    &memoria};
    zip = unzOpen2_64("", &funcoes);
}

arquivo_zip::~arquivo_zip() {
    if (zip)
        unzClose(zip);
}

bool le_parte(arquivo_zip &zip, const std::string &nome, const consumidor_de_parte &consome,
              std::string &motivo, bool &parou) {
    parou = false;
    if (!zip.tem(nome)) {
        motivo = nome + ": parte ausente da pasta de trabalho";
        return false;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado";
        return false;
    }
    if (info.flag & 1) {
        motivo = nome + ": parte cifrada no ZIP";
        return false;
    }
    std::uint64_t limite = info.compressed_size >= limite_absoluto_parte / razao_maxima
                               ? limite_absoluto_parte
                               : info.compressed_size * razao_maxima;
    std::string acima = nome + ": descompactada passaria de " + std::to_string(limite) +
                        " bytes (o limite é 4 GiB e 200 vezes o tamanho compactado)";
    if (info.uncompressed_size > limite) {
        motivo = acima;
        return false;
    }
    if (unzOpenCurrentFile(zip.zip) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado ou compactação não suportada";
        return false;
    }
    std::vector<char> buffer(bloco);
    std::uint64_t total = 0;
    for (;;) {
        int n = unzReadCurrentFile(zip.zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(zip.zip);
            motivo = nome + ": arquivo ZIP danificado";
            return false;
        }
        total += static_cast<unsigned>(n);
        if (total > limite) {
            unzCloseCurrentFile(zip.zip);
            motivo = acima;
            return false;
        }
        if (n == 0)
            break;
        if (!consome(buffer.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(zip.zip);
            parou = true;
            return true;
        }
    }
    // The checksum before the end of the data is handed over, so a part cut
    // short is called damaged rather than malformed.
    if (unzCloseCurrentFile(zip.zip) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado (soma de verificação)";
        return false;
    }
    if (!consome(buffer.data(), 0))
        parou = true;
    return true;
}

} // namespace pasta_de_trabalho
