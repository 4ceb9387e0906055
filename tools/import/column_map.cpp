#include "import/column_map.h"

#include "base/utf8.h"
#include "common/export_base.h"

bool mapeia_colunas(std::span<const std::string> nomes, std::size_t linha, relatorio &r,
                    mapa_de_colunas &mapa) {
    mapa.posicao.fill(-1);
    mapa.base = -1;
    bool ok = true;
    for (std::size_t k = 0; k < nomes.size(); ++k) {
        const int c = coluna_de(nomes[k]);
        const int onde = static_cast<int>(k);
        // The header's own cells are reported after the register's columns.
        const int lugar = total_colunas + onde;
        if (tem_caractere_de_controle(nomes[k])) {
            r.problema(linha, lugar,
                       "coluna " + std::to_string(k + 1) + ": caractere de controle no nome");
            ok = false;
        } else if (c < 0 && e_cabecalho_da_base(nomes[k])) {
            if (mapa.base >= 0) {
                r.problema(linha, lugar, "coluna da base da exportação repetida");
                ok = false;
            }
            mapa.base = onde;
        } else if (c < 0) {
            r.aviso(linha, lugar, "coluna " + entre_aspas(nomes[k]) + " ignorada");
        } else if (mapa.posicao[c] >= 0) {
            r.problema(linha, lugar, "coluna " + entre_aspas(nomes[k]) + " repetida");
            ok = false;
        } else {
            mapa.posicao[c] = onde;
        }
    }
    for (int c = 0; c < total_colunas; ++c) {
        if (mapa.posicao[c] < 0) {
            r.problema(linha, total_colunas + static_cast<int>(nomes.size()) + c,
                       "falta a coluna " + std::string(colunas[c].campo));
            ok = false;
        }
    }
    mapa.celulas = nomes.size();
    r.colunas(mapa.posicao, linha);
    return ok;
}
