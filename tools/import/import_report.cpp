#include "import/import_report.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstdio>

// A value of the file between quotes, as a screen shows a stored text
// (texto_visivel): a U+202E in it must not reorder the message. Built in
// place rather than as "\"" + std::string(texto): GCC 12 at -O3 sees a
// memcpy that may overlap in the inlined operator+ and warns (-Wrestrict),
// wrongly.
std::string entre_aspas(std::string_view texto) {
    std::string citado;
    citado.reserve(texto.size() + 2);
    citado += '"';
    citado += texto_visivel(texto);
    citado += '"';
    return citado;
}

void relatorio::problema(std::size_t linha, int coluna, std::string motivo) {
    itens_.push_back({linha, coluna, 0, false, std::move(motivo)});
    ++problemas_;
}

void relatorio::aviso(std::size_t linha, int coluna, std::string motivo) {
    itens_.push_back({linha, coluna, 0, true, std::move(motivo)});
}

void relatorio::problema_no_caractere(std::size_t linha, std::size_t caractere,
                                      std::string motivo) {
    itens_.push_back({linha, da_linha, caractere, false, std::move(motivo)});
    ++problemas_;
}

void relatorio::imprime() {
    std::stable_sort(itens_.begin(), itens_.end(), [](const item &a, const item &b) {
        return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
    });
    std::string texto;
    for (const item &i : itens_) {
        texto += arquivo_;
        texto += lugar(i);
        texto += i.aviso ? ": aviso: " : ": ";
        texto += i.motivo;
        texto += '\n';
    }
    itens_.clear();
    std::fputs(texto.c_str(), stderr);
}

std::string relatorio::lugar(const item &i) const {
    if (i.linha == 0) {
        return {};
    }
    if (!nomeia_) {
        std::string l = ':' + std::to_string(i.linha);
        if (i.caractere != 0) {
            l += ':' + std::to_string(i.caractere);
        }
        return l;
    }
    if (i.linha == linha_do_cabecalho_ || i.coluna < 0 || i.coluna >= total_colunas ||
        posicao_[static_cast<std::size_t>(i.coluna)] < 0) {
        return ": " + nomeia_(i.linha, std::string::npos);
    }
    return ": " +
           nomeia_(i.linha, static_cast<std::size_t>(posicao_[static_cast<std::size_t>(i.coluna)]));
}
