#include "workbook/memory_zip.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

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

std::string em_minusculas(std::string_view nome) {
    std::string s(nome);
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Walks the central directory once, into `zip.indice`; stops with the reason
// in `zip.defeito` when an entry cannot be read or a name comes twice.
void indexa(arquivo_zip &zip) {
    std::vector<char> nome(65536);
    for (int r = unzGoToFirstFile(zip.zip); r != UNZ_END_OF_LIST_OF_FILE;
         r = unzGoToNextFile(zip.zip)) {
        unz_file_info64 info{};
        unz64_file_pos pos{};
        if (r != UNZ_OK ||
            unzGetCurrentFileInfo64(zip.zip, &info, nome.data(), nome.size(), nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzGetFilePos64(zip.zip, &pos) != UNZ_OK) {
            zip.defeito = "arquivo ZIP danificado (diretório central)";
            return;
        }
        std::string_view lido(nome.data(), std::min<std::size_t>(info.size_filename, nome.size()));
        if (!zip.indice.emplace(em_minusculas(lido), pos).second) {
            zip.defeito = "o ZIP tem duas entradas de nome " + std::string(lido) +
                          " (sem distinguir maiúsculas): não se sabe qual delas é a parte";
            return;
        }
    }
}

} // namespace

arquivo_zip::arquivo_zip(std::string_view dados, const ao_ler_bytes *ao_ler)
    : memoria{dados, 0, ao_ler}, orcamento(orcamento_para(dados.size())) {
    zlib_filefunc64_def funcoes{abre_memoria,  le_memoria,    escreve_memoria, posicao_memoria,
                                busca_memoria, fecha_memoria, erro_memoria,    &memoria};
    zip = unzOpen2_64("", &funcoes);
    if (zip)
        indexa(*this);
}

arquivo_zip::~arquivo_zip() {
    if (zip)
        unzClose(zip);
}

bool arquivo_zip::tem(const std::string &nome) {
    if (!zip || !defeito.empty())
        return false;
    auto achada = indice.find(em_minusculas(nome));
    return achada != indice.end() && unzGoToFilePos64(zip, &achada->second) == UNZ_OK;
}

namespace {

// Whether `inflados` bytes of a part (after `lidos` compressed bytes of it
// were read) and the `zip.inflados` of the whole file stay within the
// limits; otherwise the reason, naming the part, in `motivo`.
bool dentro_dos_limites(const arquivo_zip &zip, const std::string &nome, std::uint64_t inflados,
                        std::uint64_t lidos, std::string &motivo) {
    if (inflados > limite_absoluto_parte) {
        motivo = nome + ": descompactada passaria de 4 GiB";
        return false;
    }
    if (inflados > std::max<std::uint64_t>(lidos, 1) * razao_maxima) {
        motivo = nome + ": descompactada passaria de 200 vezes o tamanho compactado (" +
                 std::to_string(inflados) + " bytes de " + std::to_string(lidos) + " lidos)";
        return false;
    }
    const std::uint64_t arquivo = zip.memoria.dados.size();
    if (zip.inflados > limite_absoluto_parte ||
        zip.inflados > std::max<std::uint64_t>(arquivo, 1) * razao_maxima) {
        motivo = nome +
                 ": as partes descompactadas passariam de 4 GiB ou de 200 vezes o tamanho "
                 "do arquivo (" +
                 std::to_string(arquivo) + " bytes)";
        return false;
    }
    return true;
}

} // namespace

bool le_parte(arquivo_zip &zip, const std::string &nome, const consumidor_de_parte &consome,
              std::string &motivo, bool &parou) {
    parou = false;
    if (!zip.tem(nome)) {
        motivo = nome + ": parte ausente da pasta de trabalho";
        return false;
    }
    if (!zip.lidas.insert(em_minusculas(nome)).second) {
        motivo = nome + ": parte já lida (outra planilha ou relação aponta para ela)";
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
    if (unzOpenCurrentFile(zip.zip) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado ou compactação não suportada";
        return false;
    }
    // Counted from here: what the local header held is no compressed data.
    const std::uint64_t lidos_antes = zip.memoria.lidos;
    std::vector<char> buffer(bloco);
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        int n = unzReadCurrentFile(zip.zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(zip.zip);
            motivo = nome + ": arquivo ZIP danificado";
            return false;
        }
        total += static_cast<unsigned>(n);
        zip.inflados += static_cast<unsigned>(n);
        if (!dentro_dos_limites(zip, nome, total, zip.memoria.lidos - lidos_antes, motivo)) {
            unzCloseCurrentFile(zip.zip);
            return false;
        }
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), static_cast<uInt>(n));
        if (!consome(buffer.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(zip.zip);
            parou = true;
            return true;
        }
    }
    // The checksum before the end of the data is handed over, so a part cut
    // short is called damaged rather than malformed. minizip checks it only
    // where the part inflated to the size its header declares: it is
    // checked here on what did inflate.
    if (unzCloseCurrentFile(zip.zip) != UNZ_OK || crc != info.crc) {
        motivo = nome + ": arquivo ZIP danificado (soma de verificação)";
        return false;
    }
    if (!consome(buffer.data(), 0))
        parou = true;
    return true;
}

} // namespace pasta_de_trabalho
