#include "base/content_hash.h"

#include "base/little_endian.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t primo_3 = 0x165667B19E3779F9u;
constexpr std::uint64_t primo_4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t primo_5 = 0x27D4EB2F165667C5u;
constexpr std::size_t faixa = 32;

std::uint64_t palavra64(const unsigned char *p) {
    return tira_le<std::uint64_t>(p);
}

std::uint32_t palavra32(const unsigned char *p) {
    return tira_le<std::uint32_t>(p);
}

inline std::uint64_t rodada(std::uint64_t acumulado, std::uint64_t palavra) {
    acumulado += palavra * primo_resumo_2;
    return std::rotl(acumulado, 31) * primo_resumo_1;
}

inline std::uint64_t junta(std::uint64_t h, std::uint64_t pista) {
    h ^= rodada(0, pista);
    return h * primo_resumo_1 + primo_4;
}

// Whole stripes from `p`, `n` a multiple of 32; the lanes kept in registers.
void faixas_inteiras(std::uint64_t (&f)[4], const unsigned char *p, std::size_t n) {
    std::uint64_t a = f[0], b = f[1], c = f[2], d = f[3];
    for (const unsigned char *fim = p + n; p != fim; p += faixa) {
        a = rodada(a, palavra64(p));
        b = rodada(b, palavra64(p + 8));
        c = rodada(c, palavra64(p + 16));
        d = rodada(d, palavra64(p + 24));
    }
    f[0] = a;
    f[1] = b;
    f[2] = c;
    f[3] = d;
}

} // namespace

void acrescenta_resumo(resumo_conteudo &resumo, const void *dados, std::size_t tamanho) {
    const auto *p = static_cast<const unsigned char *>(dados);
    resumo.total += tamanho;
    if (resumo.pendentes > 0) {
        const std::size_t falta = faixa - resumo.pendentes;
        const std::size_t parte = tamanho < falta ? tamanho : falta;
        std::memcpy(resumo.pendente + resumo.pendentes, p, parte);
        resumo.pendentes += parte;
        p += parte;
        tamanho -= parte;
        if (resumo.pendentes < faixa) {
            return;
        }
        faixas_inteiras(resumo.faixas, resumo.pendente, faixa);
        resumo.pendentes = 0;
    }
    const std::size_t inteiras = tamanho - tamanho % faixa;
    faixas_inteiras(resumo.faixas, p, inteiras);
    std::memcpy(resumo.pendente, p + inteiras, tamanho - inteiras);
    resumo.pendentes = tamanho - inteiras;
}

std::uint64_t valor_resumo(const resumo_conteudo &resumo) {
    const std::uint64_t *f = resumo.faixas;
    std::uint64_t h;
    if (resumo.total >= faixa) {
        h = std::rotl(f[0], 1) + std::rotl(f[1], 7) + std::rotl(f[2], 12) + std::rotl(f[3], 18);
        for (const std::uint64_t v : resumo.faixas) {
            h = junta(h, v);
        }
    } else {
        h = primo_5; // seed 0 + the fifth prime
    }
    h += resumo.total;
    const unsigned char *p = resumo.pendente;
    std::size_t resto = resumo.pendentes;
    for (; resto >= 8; p += 8, resto -= 8) {
        h ^= rodada(0, palavra64(p));
        h = std::rotl(h, 27) * primo_resumo_1 + primo_4;
    }
    if (resto >= 4) {
        h ^= static_cast<std::uint64_t>(palavra32(p)) * primo_resumo_1;
        h = std::rotl(h, 23) * primo_resumo_2 + primo_3;
        p += 4;
        resto -= 4;
    }
    for (; resto > 0; ++p, --resto) {
        h ^= *p * primo_5;
        h = std::rotl(h, 11) * primo_resumo_1;
    }
    h ^= h >> 33;
    h *= primo_resumo_2;
    h ^= h >> 29;
    h *= primo_3;
    h ^= h >> 32;
    return h;
}

std::uint64_t resumo_de(const void *dados, std::size_t tamanho) {
    resumo_conteudo resumo;
    acrescenta_resumo(resumo, dados, tamanho);
    return valor_resumo(resumo);
}
