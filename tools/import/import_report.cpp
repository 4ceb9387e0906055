#include "import/import_report.h"

#include "base/numbers.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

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

std::string tipo_do_motivo(std::string_view motivo) {
    constexpr std::size_t tamanho_maximo = 120;
    std::string tipo;
    std::size_t i = 0;
    while (i < motivo.size() && tipo.size() < tamanho_maximo) {
        const char c = motivo[i];
        if (digito(c)) {
            tipo += '#';
            while (i < motivo.size() && digito(motivo[i])) {
                ++i;
            }
        } else if (c == '"') {
            tipo += "\"\"";
            const std::size_t fecha = motivo.find('"', i + 1);
            i = fecha == std::string_view::npos ? motivo.size() : fecha + 1;
        } else {
            tipo += c;
            ++i;
        }
    }
    return tipo;
}

void relatorio::problema(std::size_t linha, int coluna, std::string motivo) {
    guarda({linha, coluna, 0, false, std::move(motivo), 0, 0});
    ++problemas_;
}

void relatorio::aviso(std::size_t linha, int coluna, std::string motivo) {
    guarda({linha, coluna, 0, true, std::move(motivo), 0, 0});
}

void relatorio::problema_no_caractere(std::size_t linha, std::size_t caractere,
                                      std::string motivo) {
    guarda({linha, da_linha, caractere, false, std::move(motivo), 0, 0});
    ++problemas_;
}

namespace {

bool antes(const auto &a, const auto &b) {
    if (a.linha != b.linha) {
        return a.linha < b.linha;
    }
    return a.coluna != b.coluna ? a.coluna < b.coluna : a.ordem < b.ordem;
}

} // namespace

// The kind's key also holds whether it is a warning and its column: the
// same words about the name and about the CPF are two kinds.
std::size_t relatorio::tipo_de(const item &i) {
    std::string chave(1, i.aviso ? 'a' : 'p');
    chave += std::to_string(i.coluna);
    chave += ':';
    chave += tipo_do_motivo(i.motivo);
    if (const auto achado = por_chave_.find(chave); achado != por_chave_.end()) {
        return achado->second;
    }
    if (por_chave_.size() >= maximo_de_tipos) {
        // One bucket for the others, problems and warnings apart.
        chave = i.aviso ? "outros avisos" : "outros problemas";
        if (const auto achado = por_chave_.find(chave); achado != por_chave_.end()) {
            return achado->second;
        }
    }
    tipos_.emplace_back();
    tipos_.back().outros = por_chave_.size() >= maximo_de_tipos;
    por_chave_.emplace(std::move(chave), tipos_.size() - 1);
    return tipos_.size() - 1;
}

// Keeps the item when it is among the first linhas_por_tipo of its kind by
// place: rows come in order, but the checks across rows report at the end.
void relatorio::guarda(item i) {
    i.ordem = chegados_++;
    i.tipo = tipo_de(i);
    tipo &t = tipos_[i.tipo];
    ++t.total;
    std::vector<item> &p = t.primeiros;
    const auto por_lugar = [](const item &a, const item &b) { return antes(a, b); };
    if (p.size() < linhas_por_tipo) {
        p.push_back(std::move(i));
        std::push_heap(p.begin(), p.end(), por_lugar);
    } else if (antes(i, p.front())) {
        std::pop_heap(p.begin(), p.end(), por_lugar);
        p.back() = std::move(i);
        std::push_heap(p.begin(), p.end(), por_lugar);
    }
}

std::string relatorio::resto(const tipo &t, bool aviso) const {
    const std::size_t n = t.total - linhas_por_tipo;
    std::string texto = arquivo_;
    texto += aviso ? ": aviso: mais " : ": mais ";
    texto += std::to_string(n);
    texto += aviso ? " aviso(s)" : " problema(s)";
    texto += t.outros ? " de outros tipos" : " como o anterior";
    texto +=
        ", não mostrados (de cada tipo, só os " + std::to_string(linhas_por_tipo) + " primeiros)\n";
    return texto;
}

void relatorio::imprime() {
    std::vector<item> itens;
    for (tipo &t : tipos_) {
        std::move(t.primeiros.begin(), t.primeiros.end(), std::back_inserter(itens));
    }
    std::sort(itens.begin(), itens.end(), [](const item &a, const item &b) { return antes(a, b); });
    std::vector<std::size_t> mostrados(tipos_.size(), 0);
    std::string texto;
    for (const item &i : itens) {
        texto += arquivo_;
        texto += lugar(i);
        texto += i.aviso ? ": aviso: " : ": ";
        texto += i.motivo;
        texto += '\n';
        const tipo &t = tipos_[i.tipo];
        if (++mostrados[i.tipo] == linhas_por_tipo && t.total > linhas_por_tipo) {
            texto += resto(t, i.aviso);
        }
    }
    tipos_.clear();
    por_chave_.clear();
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
