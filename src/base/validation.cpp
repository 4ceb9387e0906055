#include "base/validation.h"

#include "base/numbers.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Check digit over the first `quantos` slots, weights from quantos+1 down to 2.
int digito_verificador(const int *cpf, int quantos) {
    int soma = 0;
    for (int i = 0; i < quantos; ++i) {
        soma += cpf[i] * (quantos + 1 - i);
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

int valor(char c) {
    return c - '0';
}

} // namespace

int valida_cpf(const char *cpfaux) {
    const std::size_t tamanho = std::strlen(cpfaux);
    if (tamanho != 11 && tamanho != 14) {
        return 0;
    }
    int cpf[11];
    int digitos = 0;
    for (std::size_t i = 0; i < tamanho; ++i) {
        if (digito(cpfaux[i])) {
            if (digitos == 11) {
                return 0;
            }
            cpf[digitos++] = valor(cpfaux[i]);
        }
    }
    if (digitos != 11) {
        return 0;
    }
    bool repetido = true;
    for (int i = 1; i < 11; ++i) {
        repetido = repetido && cpf[i] == cpf[0];
    }
    if (repetido) {
        return 0;
    }
    return digito_verificador(cpf, 9) == cpf[9] && digito_verificador(cpf, 10) == cpf[10] ? 1 : 0;
}

std::int32_t ano_bissexto(std::int32_t ano) {
    return ((ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0) ? 1 : 0;
}

bool valida_data(const char *temp) {
    if (std::strlen(temp) != 10) {
        return false;
    }
    for (int posicao : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (!digito(temp[posicao])) {
            return false;
        }
    }
    const int dia = 10 * valor(temp[0]) + valor(temp[1]);
    const int mes = 10 * valor(temp[3]) + valor(temp[4]);
    const int ano =
        1000 * valor(temp[6]) + 100 * valor(temp[7]) + 10 * valor(temp[8]) + valor(temp[9]);
    if (dia < 1 || dia > 31 || mes < 1 || mes > 12 || ano < 1) {
        return false;
    }
    if ((mes == 4 || mes == 6 || mes == 9 || mes == 11) && dia == 31) {
        return false;
    }
    if (mes == 2 && (dia > 29 || (dia == 29 && ano_bissexto(ano) == 0))) {
        return false;
    }
    return true;
}

std::string digitos_cpf(std::string_view cpf) {
    std::string digitos;
    for (const char c : cpf) {
        if (digito(c)) {
            digitos += c;
        }
    }
    return digitos;
}

std::optional<std::uint64_t> numero_do_cpf(std::string_view cpf) {
    const std::string d = digitos_cpf(cpf);
    if (d.size() != 11) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (const char c : d) {
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

bool pontua_cpf(std::string_view cpf, char (&destino)[tamanho_cpf_pontuado]) {
    if (cpf.size() != 11 || !std::all_of(cpf.begin(), cpf.end(), digito)) {
        return false;
    }
    char *p = destino;
    for (std::size_t i = 0; i < 11; ++i) {
        *p++ = cpf[i];
        if (i == 2 || i == 5) {
            *p++ = '.';
        } else if (i == 8) {
            *p++ = '-';
        }
    }
    return true;
}

std::string mascara_cpf(std::string_view cpf) {
    const std::string d = digitos_cpf(cpf);
    if (d.size() == 11) {
        return "***." + d.substr(3, 3) + "." + d.substr(6, 3) + "-**";
    }
    std::string mascarado(cpf);
    for (char &c : mascarado) {
        if (digito(c)) {
            c = '*';
        }
    }
    return mascarado;
}
