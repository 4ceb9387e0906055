#include "csv.h"

#include "console/input.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}

std::size_t conta_digitos(std::string_view texto, std::size_t i) {
    std::size_t n = 0;
    while (i + n < texto.size() && digito(texto[i + n])) {
        ++n;
    }
    return n;
}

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
    return console::converte_real(numero);
}

// True when the word holds the byte `c`: the classic test for a zero byte
// in `palavra ^ c...c`.
bool tem_byte(std::uint64_t palavra, char c) {
    constexpr std::uint64_t uns = 0x0101010101010101u;
    const std::uint64_t x = palavra ^ (uns * static_cast<unsigned char>(c));
    return ((x - uns) & ~x & (uns << 7)) != 0;
}

// Whether a cell holds the separator, a quote, CR or LF; eight bytes at a
// time, as a million rows go through here four times each.
bool precisa_de_aspas(std::string_view campo, char separador) {
    std::size_t i = 0;
    for (; i + 8 <= campo.size(); i += 8) {
        std::uint64_t palavra;
        std::memcpy(&palavra, campo.data() + i, 8);
        if (tem_byte(palavra, separador) || tem_byte(palavra, '"') || tem_byte(palavra, '\r') ||
            tem_byte(palavra, '\n')) {
            return true;
        }
    }
    for (; i < campo.size(); ++i) {
        const char c = campo[i];
        if (c == separador || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

bool branco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

char separador_de(dialeto_csv d) {
    return d == dialeto_csv::planilha ? ';' : ',';
}

char *escreve_celula(char *p, std::string_view campo, dialeto_csv d) {
    const bool protege = d == dialeto_csv::planilha && comeca_formula(campo);
    const bool entre_aspas = precisa_de_aspas(campo, separador_de(d));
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

void acrescenta_celula(std::string &linha, std::string_view campo, dialeto_csv d) {
    const std::size_t antes = linha.size();
    linha.resize(antes + espaco_da_celula(campo.size()));
    linha.resize(
        static_cast<std::size_t>(escreve_celula(linha.data() + antes, campo, d) - linha.data()));
}

std::string_view sem_protecao(std::string_view celula) {
    if (!celula.empty() && celula[0] == '\'') {
        celula.remove_prefix(1);
    }
    return celula;
}

char *escreve_renda(char *p, double renda, dialeto_csv d) {
    if (d != dialeto_csv::planilha) {
        return std::to_chars(p, p + espaco_da_renda, renda).ptr;
    }
    // A negative (damaged) income would read as a formula: guarded as any
    // cell. The text holds no ';', quote or line end, so it is never quoted.
    char *inicio = p;
    if (std::signbit(renda)) {
        *p++ = '\'';
    }
    char *fim = std::to_chars(p, inicio + espaco_da_renda, renda, std::chars_format::fixed).ptr;
    for (; p != fim; ++p) {
        *p = *p == '.' ? ',' : *p;
    }
    return fim;
}

void acrescenta_renda(std::string &linha, double renda, dialeto_csv d) {
    char texto[espaco_da_renda];
    linha.append(texto, escreve_renda(texto, renda, d));
}

std::optional<double> renda_da_celula(std::string_view celula, dialeto_csv d) {
    if (celula.empty() || branco(celula.front()) || branco(celula.back())) {
        return std::nullopt;
    }
    if (d == dialeto_csv::planilha) {
        return renda_planilha(celula);
    }
    return console::converte_real(celula);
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
