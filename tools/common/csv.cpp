#include "common/csv.h"

#include "base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool comeca_formula(std::string_view campo) {
    if (campo.empty()) {
        return false;
    }
    switch (campo[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
        return true;
    default:
        return false;
    }
}

// The integer part of a planilha income: plain digits, or groups of three
// after a first group of one to three, joined by '.'. Appends the digits.
bool parte_inteira_planilha(std::string_view inteira, std::string &numero) {
    if (inteira.find('.') == std::string_view::npos) {
        numero += inteira;
        return true;
    }
    const std::size_t primeiro = inteira.find('.');
    if (primeiro == 0 || primeiro > 3) {
        return false;
    }
    for (std::size_t i = primeiro; i < inteira.size(); i += 4) {
        if (inteira[i] != '.' || i + 4 > inteira.size() || conta_digitos(inteira, i + 1) < 3) {
            return false;
        }
    }
    for (const char c : inteira) {
        if (c != '.') {
            numero += c;
        }
    }
    return true;
}

// The spreadsheet's notation brought to the income prompt's, whose reading
// then decides: the thousands marks checked and dropped, the decimal comma
// made a point.
std::optional<double> renda_planilha(std::string_view celula) {
    std::string numero;
    std::string_view inteira = celula.substr(0, celula.find_first_of(",eE"));
    std::string_view resto = celula.substr(inteira.size());
    if (!inteira.empty() && (inteira[0] == '+' || inteira[0] == '-')) {
        numero += inteira[0];
        inteira.remove_prefix(1);
    }
    if (!parte_inteira_planilha(inteira, numero)) {
        return std::nullopt;
    }
    if (resto.starts_with(',')) {
        numero += '.';
        resto.remove_prefix(1);
    }
    numero += resto;
    return converte_real(numero);
}

// The bytes that force quotes: in rfc4180 its separator, a quote, CR and LF;
// in planilha also ',' and tab beside its ';', so that a spreadsheet's text
// import with any of the three separators ticked (its factory setting) still
// gives five columns: "1500,5" and "Souza, Maria" stay one cell each.
struct especiais {
    char a, b, c; // the separators a cell of the dialect must not split on
};

constexpr especiais especiais_de(dialeto_csv d) {
    return d == dialeto_csv::planilha ? especiais{';', ',', '\t'} : especiais{',', ',', ','};
}

#if defined(__SSE2__)
// Sixteen bytes compared at once with each byte that forces quotes.
bool tem_especial(__m128i bytes, especiais e) {
    const __m128i separadores =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(e.a)),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8(e.b))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(e.c)));
    const __m128i achados =
        _mm_or_si128(_mm_or_si128(separadores, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return _mm_movemask_epi8(achados) != 0;
}

__m128i carrega16(const char *texto) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(texto));
}

__m128i carrega8(const char *texto) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(texto));
}

// Whether a cell holds a byte that forces quotes: a million rows go through
// here three times each, so the bytes are looked at sixteen at a time, the
// last ones as the end of a block overlapping the one before (a byte loop
// there would cost more than the blocks), never past the cell.
bool precisa_de_aspas(std::string_view campo, especiais e) {
    const char *texto = campo.data();
    const std::size_t n = campo.size();
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            if (tem_especial(carrega16(texto + i), e)) {
                return true;
            }
        }
        return tem_especial(carrega16(texto + n - 16), e);
    }
    if (n >= 8) {
        return tem_especial(_mm_unpacklo_epi64(carrega8(texto), carrega8(texto + n - 8)), e);
    }
#else
// Whether a cell holds a byte that forces quotes.
bool precisa_de_aspas(std::string_view campo, especiais e) {
#endif
    for (const char c : campo) {
        if (c == e.a || c == e.b || c == e.c || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

std::size_t digitos_de(std::uint64_t n) {
    std::size_t d = 1;
    for (; n >= 10; n /= 10) {
        ++d;
    }
    return d;
}

// Whether the general notation (std::to_chars without a format) writes these
// cents in fixed notation: it takes the scientific one only when strictly
// shorter, as for 1e+06, whose fixed text is all zeros after one digit.
bool fixa_mais_curta(std::uint64_t centavos) {
    const std::uint64_t inteira = centavos / 100;
    const auto resto = static_cast<unsigned>(centavos % 100);
    // Every digit from the first to the last of the fixed text then counts
    // in the scientific one too, which adds "e+XX": "0.05" against "5e-02",
    // "1500.5" against "1.5005e+03".
    if (inteira == 0 || resto != 0 || inteira % 10 != 0) {
        return true;
    }
    const std::size_t fixa = digitos_de(inteira); // a round amount: no point
    const auto s = static_cast<std::size_t>(digitos_significativos(centavos));
    const std::size_t cientifica = s + (s > 1 ? 1 : 0) + 4; // "d.ddde+XX", exponent < 13
    return fixa <= cientifica;
}

// A blank or a line break, which `converte_real` would take off or refuse:
// around a cell, either makes it no income.
bool branco_ou_quebra(char c) {
    return branco(c) || c == '\n';
}

} // namespace

char *escreve_celula(char *p, std::string_view campo, dialeto_csv d) {
    const bool protege = d == dialeto_csv::planilha && comeca_formula(campo);
    const bool entre_aspas = precisa_de_aspas(campo, especiais_de(d));
    if (entre_aspas) {
        *p++ = '"';
    }
    if (protege) {
        *p++ = '\'';
    }
    if (!entre_aspas) {
        std::memcpy(p, campo.data(), campo.size());
        return p + campo.size();
    }
    for (const char c : campo) {
        if (c == '"') {
            *p++ = '"';
        }
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

std::string_view sem_protecao(std::string_view celula) {
    if (celula.starts_with('\'') && comeca_formula(celula.substr(1))) {
        celula.remove_prefix(1);
    }
    return celula;
}

char *escreve_renda(char *p, double renda, dialeto_csv d) {
    std::uint64_t centavos = 0;
    const bool exata = em_centavos(renda, centavos);
    if (d != dialeto_csv::planilha) {
        if (exata && fixa_mais_curta(centavos)) {
            return escreve_centavos(p, centavos, '.');
        }
        char *fim = std::to_chars(p, p + espaco_da_renda, renda).ptr;
        if (como_grupo_de_milhar({p, static_cast<std::size_t>(fim - p)})) {
            *fim++ = '0';
        }
        return fim;
    }
    if (exata) {
        // A decimal comma is quoted, as in any other cell of the dialect.
        char texto[20];
        const auto n = static_cast<std::size_t>(escreve_centavos(texto, centavos, ',') - texto);
        const bool entre_aspas = std::memchr(texto, ',', n) != nullptr;
        if (entre_aspas) {
            *p++ = '"';
        }
        std::memcpy(p, texto, n);
        p += n;
        if (entre_aspas) {
            *p++ = '"';
        }
        return p;
    }
    // Not whole cents (a damaged income, say): a cell like any other, so a
    // negative one, which would read as a formula, is guarded.
    char texto[espaco_da_renda];
    char *fim = std::to_chars(texto, texto + sizeof texto, renda, std::chars_format::fixed).ptr;
    std::replace(texto, fim, '.', ',');
    return escreve_celula(p, {texto, static_cast<std::size_t>(fim - texto)}, d);
}

bool como_grupo_de_milhar(std::string_view texto) {
    const std::size_t ponto = texto.find('.');
    return ponto >= 1 && ponto <= 3 && texto.size() == ponto + 4 && texto[0] != '0' &&
           conta_digitos(texto, 0) == ponto && conta_digitos(texto, ponto + 1) == 3;
}

std::optional<double> renda_da_celula(std::string_view celula, dialeto_csv d) {
    if (celula.empty() || branco_ou_quebra(celula.front()) || branco_ou_quebra(celula.back())) {
        return std::nullopt;
    }
    if (d == dialeto_csv::planilha) {
        // The currency as a pt-BR spreadsheet shows it: "R$", then a space
        // or a no-break space.
        for (const std::string_view moeda : {"R$ ", "R$\xC2\xA0"}) {
            if (celula.starts_with(moeda)) {
                celula.remove_prefix(moeda.size());
                if (celula.empty() || branco_ou_quebra(celula.front())) {
                    return std::nullopt;
                }
                break;
            }
        }
        return renda_planilha(celula);
    }
    return converte_real(celula);
}

void leitor_csv::pula_linha() {
    while (pos_ < texto_.size() && texto_[pos_] != '\n') {
        ++pos_;
    }
    if (pos_ < texto_.size()) {
        ++pos_;
        ++linha_;
    }
}

// From just after the opening quote to just after the closing one.
bool leitor_csv::le_entre_aspas(std::string &campo) {
    for (;;) {
        const std::size_t aspas = texto_.find('"', pos_);
        const std::string_view trecho = texto_.substr(
            pos_, aspas == std::string_view::npos ? std::string_view::npos : aspas - pos_);
        for (const char c : trecho) {
            linha_ += c == '\n' ? 1 : 0;
        }
        campo += trecho;
        if (aspas == std::string_view::npos) {
            pos_ = texto_.size();
            return false;
        }
        pos_ = aspas + 1;
        if (pos_ < texto_.size() && texto_[pos_] == '"') {
            campo += '"';
            ++pos_;
            continue;
        }
        return true;
    }
}

leitor_csv::resultado leitor_csv::proximo(std::vector<std::string> &campos) {
    if (pos_ >= texto_.size()) {
        campos.clear();
        return resultado::fim;
    }
    linha_do_registro_ = linha_;
    // The strings of `campos` are reused: a file of a million rows then
    // allocates for its first rows only.
    std::size_t n = 0;
    for (;;) {
        if (n == campos.size()) {
            campos.emplace_back();
        }
        std::string &campo = campos[n++];
        campo.clear();
        if (pos_ < texto_.size() && texto_[pos_] == '"') {
            ++pos_;
            if (!le_entre_aspas(campo)) {
                campos.resize(n);
                return resultado::malformado;
            }
            if (!fim_de_campo()) {
                pula_linha();
                campos.resize(n);
                return resultado::malformado;
            }
        } else {
            const std::size_t inicio = pos_;
            while (!fim_de_campo()) {
                ++pos_;
            }
            campo.assign(texto_.data() + inicio, pos_ - inicio);
        }
        if (pos_ < texto_.size() && texto_[pos_] == separador_) {
            ++pos_;
            continue;
        }
        campos.resize(n);
        pula_linha();
        return resultado::registro;
    }
}
