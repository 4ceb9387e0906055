#include "workbook/workbook_format.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view assinatura_zip{"PK\3\4", 4};
constexpr std::string_view assinatura_cfb{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Sector numbers above this one mark the end of a chain or a free sector.
constexpr std::uint32_t maior_setor = 0xFFFFFFFAu;

std::uint32_t le32(std::string_view dados, std::size_t pos) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(dados[pos])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(dados[pos + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(dados[pos + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(dados[pos + 3])) << 24;
}

// A compound file: a 512-byte header, then sectors of 2^shift bytes. The
// directory is a chain of sectors followed through the allocation table,
// whose first 109 sectors the header lists; each directory entry is 128
// bytes, its name UTF-16LE with its byte length (terminator included) at 64.
struct arquivo_composto {
    std::string_view dados;
    std::size_t tamanho_setor = 512;

    // The bytes of sector `n`, empty when it lies outside the file.
    std::string_view setor(std::uint32_t n) const {
        std::size_t inicio = 512 + static_cast<std::size_t>(n) * tamanho_setor;
        if (n >= maior_setor || inicio > dados.size() || dados.size() - inicio < tamanho_setor)
            return {};
        return dados.substr(inicio, tamanho_setor);
    }

    // The sector after `n` in its chain, or maior_setor at the end or when
    // the table does not say.
    std::uint32_t seguinte(std::uint32_t n) const {
        std::size_t por_setor = tamanho_setor / 4;
        std::size_t indice = n / por_setor;
        if (indice >= 109)
            return maior_setor;
        std::string_view tabela = setor(le32(dados, 0x4C + 4 * indice));
        if (tabela.empty())
            return maior_setor;
        return le32(tabela, 4 * (n % por_setor));
    }
};

bool nome_utf16_igual(std::string_view entrada, std::string_view nome) {
    std::size_t bytes = static_cast<unsigned char>(entrada[64]) |
                        static_cast<std::size_t>(static_cast<unsigned char>(entrada[65])) << 8;
    if (bytes != 2 * (nome.size() + 1))
        return false;
    for (std::size_t i = 0; i < nome.size(); ++i)
        if (entrada[2 * i] != nome[i] || entrada[2 * i + 1] != '\0')
            return false;
    return true;
}

bool tem_pacote_cifrado(std::string_view dados) {
    if (dados.size() < 512)
        return false;
    arquivo_composto cfb{dados};
    unsigned shift = static_cast<unsigned char>(dados[0x1E]);
    if (shift != 9 && shift != 12)
        return false;
    cfb.tamanho_setor = std::size_t{1} << shift;
    // Each step reads a new sector of the file, so a cycle in the chain ends
    // once as many steps as the file has sectors were taken.
    std::size_t passos = dados.size() / cfb.tamanho_setor + 1;
    for (std::uint32_t n = le32(dados, 0x30); n < maior_setor && passos > 0; --passos) {
        std::string_view setor = cfb.setor(n);
        if (setor.empty())
            return false;
        for (std::size_t pos = 0; pos + 128 <= setor.size(); pos += 128)
            if (nome_utf16_igual(setor.substr(pos, 128), "EncryptedPackage"))
                return true;
        n = cfb.seguinte(n);
    }
    return false;
}

} // namespace

formato_arquivo identifica_formato(std::string_view dados) {
    if (dados.starts_with(assinatura_zip))
        return formato_arquivo::pasta_zip;
    if (dados.starts_with(assinatura_cfb))
        return tem_pacote_cifrado(dados) ? formato_arquivo::pasta_cifrada
                                         : formato_arquivo::xls_antigo;
    return formato_arquivo::texto;
}
