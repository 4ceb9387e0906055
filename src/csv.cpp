#include "csv.h"

#include "console/input.h"

#include <charconv>
#include <cmath>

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

std::optional<double> renda_planilha(std::string_view celula) {
    std::size_t i = 0;
    std::string numero;
    if (i < celula.size() && (celula[i] == '+' || celula[i] == '-')) {
        numero += celula[i] == '-' ? "-" : "";
        ++i;
    }
    std::size_t fim_inteira = i;
    while (fim_inteira < celula.size() &&
           (digito(celula[fim_inteira]) || celula[fim_inteira] == '.')) {
        ++fim_inteira;
    }
    const std::string_view inteira = celula.substr(i, fim_inteira - i);
    if (!parte_inteira_planilha(inteira, numero)) {
        return std::nullopt;
    }
    i = fim_inteira;
    std::size_t fracao = 0;
    if (i < celula.size() && celula[i] == ',') {
        fracao = conta_digitos(celula, i + 1);
        numero += '.';
        numero += celula.substr(i + 1, fracao);
        i += 1 + fracao;
    }
    if (inteira.empty() && fracao == 0) {
        return std::nullopt;
    }
    // The exponent a spreadsheet's scientific format writes.
    if (i < celula.size() && (celula[i] == 'e' || celula[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < celula.size() && (celula[j] == '+' || celula[j] == '-')) {
            ++j;
        }
        const std::size_t expoente = conta_digitos(celula, j);
        if (expoente == 0) {
            return std::nullopt;
        }
        numero += 'e';
        numero += celula.substr(i + 1, j + expoente - i - 1);
        i = j + expoente;
    }
    if (i != celula.size()) {
        return std::nullopt;
    }
    // from_chars takes no '+', and a '+' exponent only without the sign.
    if (const auto e = numero.find("e+"); e != std::string::npos) {
        numero.erase(e + 1, 1);
    }
    double valor = 0;
    const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    if (erro != std::errc{} || fim != numero.data() + numero.size() || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}

bool branco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

char separador_de(dialeto_csv d) {
    return d == dialeto_csv::planilha ? ';' : ',';
}

void acrescenta_celula(std::string &linha, std::string_view campo, dialeto_csv d) {
    const bool protege = d == dialeto_csv::planilha && comeca_formula(campo);
    const char especiais[] = {separador_de(d), '"', '\r', '\n', '\0'};
    const bool entre_aspas = campo.find_first_of(especiais) != std::string_view::npos;
    if (entre_aspas) {
        linha += '"';
    }
    if (protege) {
        linha += '\'';
    }
    if (!entre_aspas) {
        linha += campo;
        return;
    }
    for (const char c : campo) {
        if (c == '"') {
            linha += '"';
        }
        linha += c;
    }
    linha += '"';
}

std::string_view sem_protecao(std::string_view celula) {
    if (!celula.empty() && celula[0] == '\'') {
        celula.remove_prefix(1);
    }
    return celula;
}

void acrescenta_renda(std::string &linha, double renda, dialeto_csv d) {
    // The longest fixed text: 309 integer digits of DBL_MAX, or 767 digits
    // after the point for the smallest subnormal, with sign and point.
    char texto[800];
    const auto fim =
        d == dialeto_csv::planilha
            ? std::to_chars(texto, texto + sizeof texto, renda, std::chars_format::fixed).ptr
            : std::to_chars(texto, texto + sizeof texto, renda).ptr;
    for (const char *p = texto; p != fim; ++p) {
        linha += (*p == '.' && d == dialeto_csv::planilha) ? ',' : *p;
    }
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

bool leitor_csv::fim_de_campo() const {
    if (pos_ >= texto_.size()) {
        return true;
    }
    const char c = texto_[pos_];
    return c == separador_ || c == '\n' ||
           (c == '\r' && pos_ + 1 < texto_.size() && texto_[pos_ + 1] == '\n');
}

leitor_csv::resultado leitor_csv::proximo(std::vector<std::string> &campos) {
    campos.clear();
    if (pos_ >= texto_.size()) {
        return resultado::fim;
    }
    linha_do_registro_ = linha_;
    for (;;) {
        std::string campo;
        if (pos_ < texto_.size() && texto_[pos_] == '"') {
            ++pos_;
            if (!le_entre_aspas(campo)) {
                return resultado::malformado;
            }
            if (!fim_de_campo()) {
                pula_linha();
                return resultado::malformado;
            }
        } else {
            while (!fim_de_campo()) {
                campo += texto_[pos_++];
            }
        }
        campos.push_back(std::move(campo));
        if (pos_ >= texto_.size()) {
            return resultado::registro;
        }
        if (texto_[pos_] == separador_) {
            ++pos_;
            continue;
        }
        pula_linha();
        return resultado::registro;
    }
}
