#include "console/console.h"
#include "dialogues.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using inteiro = std::optional<std::int32_t>;
using real = std::optional<double>;
constexpr auto nenhum = std::nullopt;

struct caso_inteiro {
    std::string linha;
    inteiro esperado;
};

class ConverteInteiro : public testing::TestWithParam<caso_inteiro> {};

TEST_P(ConverteInteiro, SoUmInteiroDecimalDe32Bits) {
    EXPECT_EQ(console::converte_inteiro(GetParam().linha), GetParam().esperado)
        << '"' << GetParam().linha << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, ConverteInteiro,
    testing::Values(
        caso_inteiro{"42", 42}, caso_inteiro{"  42 \t", 42}, caso_inteiro{"42\r", 42},
        caso_inteiro{"+42", 42}, caso_inteiro{"-42", -42}, caso_inteiro{"0", 0},
        caso_inteiro{"-0", 0},
        // Codes are decimal: no octal, no hexadecimal.
        caso_inteiro{"010", 10}, caso_inteiro{" 0010 ", 10}, caso_inteiro{"0x1A", nenhum},
        caso_inteiro{"0X1a", nenhum}, caso_inteiro{"000000000000000000042", 42},
        caso_inteiro{"2147483647", INT32_MAX}, caso_inteiro{"2147483648", nenhum},
        caso_inteiro{"-2147483648", INT32_MIN}, caso_inteiro{"-2147483649", nenhum},
        caso_inteiro{"4294967306", nenhum}, caso_inteiro{"99999999999999999999", nenhum},
        caso_inteiro{"", nenhum}, caso_inteiro{"   ", nenhum}, caso_inteiro{"+", nenhum},
        caso_inteiro{"-", nenhum}, caso_inteiro{"--1", nenhum}, caso_inteiro{"+-1", nenhum},
        caso_inteiro{"- 1", nenhum}, caso_inteiro{"4.9", nenhum}, caso_inteiro{"42abc", nenhum},
        caso_inteiro{"abc", nenhum}, caso_inteiro{"12 34", nenhum}, caso_inteiro{"1e3", nenhum},
        caso_inteiro{"\xd9\xa3", nenhum}));

struct caso_real {
    std::string linha;
    real esperado;
};

class ConverteReal : public testing::TestWithParam<caso_real> {};

TEST_P(ConverteReal, SoUmNumeroDecimalFinito) {
    EXPECT_EQ(console::converte_real(GetParam().linha), GetParam().esperado)
        << '"' << GetParam().linha << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, ConverteReal,
    testing::Values(caso_real{"1500.5", 1500.5}, caso_real{"  2000\t", 2000.0},
                    caso_real{"0.125", 0.125}, caso_real{".5", 0.5}, caso_real{"5.", 5.0},
                    caso_real{"+1.5", 1.5}, caso_real{"-1.5", -1.5}, caso_real{"1e3", 1000.0},
                    caso_real{"1E-2", 0.01}, caso_real{"2.5e+2", 250.0}, caso_real{"010", 10.0},
                    caso_real{"1234567\r", 1234567.0}, caso_real{"1.7976931348623157e308", DBL_MAX},
                    // Not the notation, or not finite.
                    caso_real{"1.500,50", nenhum}, caso_real{"1,5", nenhum},
                    caso_real{"inf", nenhum}, caso_real{"-inf", nenhum},
                    caso_real{"infinity", nenhum}, caso_real{"nan", nenhum},
                    caso_real{"1e999", nenhum}, caso_real{"-1e999", nenhum},
                    caso_real{"0x1A", nenhum}, caso_real{"0x1p3", nenhum}, caso_real{"", nenhum},
                    caso_real{"   ", nenhum}, caso_real{".", nenhum}, caso_real{"-.", nenhum},
                    caso_real{"e5", nenhum}, caso_real{"1e", nenhum}, caso_real{"1e+", nenhum},
                    caso_real{"1.2.3", nenhum}, caso_real{"1500.5abc", nenhum},
                    caso_real{"15 00", nenhum}, caso_real{"R$ 10", nenhum},
                    caso_real{"--1", nenhum}));

struct caso_corte {
    std::string linha;
    std::size_t limite;
    std::size_t esperado;
};

class CorteUtf8 : public testing::TestWithParam<caso_corte> {};

TEST_P(CorteUtf8, NuncaPartePorDentroDeUmCaractere) {
    EXPECT_EQ(console::corte_utf8(GetParam().linha, GetParam().limite), GetParam().esperado)
        << testing::PrintToString(GetParam().linha) << " at " << GetParam().limite;
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, CorteUtf8,
    testing::Values(caso_corte{"abc", 5, 3}, caso_corte{"abc", 3, 3}, caso_corte{"abcdef", 3, 3},
                    caso_corte{"", 0, 0}, caso_corte{"abc", 0, 0},
                    // é is two bytes, € three, 😀 four.
                    caso_corte{"ab\xc3\xa9", 3, 2}, caso_corte{"ab\xc3\xa9", 4, 4},
                    caso_corte{"ab\xc3\xa9x", 4, 4}, caso_corte{"\xc3\xa9\xc3\xa9", 3, 2},
                    caso_corte{"a\xe2\x82\xac", 2, 1}, caso_corte{"a\xe2\x82\xac", 3, 1},
                    caso_corte{"a\xe2\x82\xacz", 4, 4}, caso_corte{"\xf0\x9f\x98\x80z", 1, 0},
                    caso_corte{"\xf0\x9f\x98\x80z", 3, 0}, caso_corte{"\xf0\x9f\x98\x80z", 4, 4},
                    caso_corte{"x\xf0\x9f\x98\x80", 2, 1},
                    // Not UTF-8 (single-byte text, stray continuation bytes): cut at the limit.
                    caso_corte{"\xe9\xe9\xe9", 2, 2}, caso_corte{"\x80\x80\x80\x80\x80", 3, 3},
                    caso_corte{"abc\x80\x80\x80\x80\x80", 6, 6}));

struct caso_codigo {
    std::string texto;
    inteiro esperado;
};

class CodigoDigitado : public testing::TestWithParam<caso_codigo> {};

TEST_P(CodigoDigitado, ComoAtolSemPassarDe32Bits) {
    EXPECT_EQ(codigo_digitado(GetParam().texto.c_str()), GetParam().esperado)
        << '"' << GetParam().texto << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, CodigoDigitado,
    testing::Values(caso_codigo{"42", 42}, caso_codigo{" \t\v\f\r\n42", 42},
                    caso_codigo{"42abc", 42}, caso_codigo{"4.9", 4}, caso_codigo{"42 43", 42},
                    caso_codigo{"+7", 7}, caso_codigo{"-5", -5}, caso_codigo{"010", 10},
                    caso_codigo{"0x1A", 0}, caso_codigo{"abc", 0}, caso_codigo{"", 0},
                    caso_codigo{"- 5", 0}, caso_codigo{"+-5", 0}, caso_codigo{"0", 0},
                    caso_codigo{"00000000000000000000042", 42},
                    caso_codigo{"2147483647", INT32_MAX}, caso_codigo{"2147483648", nenhum},
                    caso_codigo{"-2147483648", INT32_MIN}, caso_codigo{"-2147483649", nenhum},
                    caso_codigo{"4294967338", nenhum},
                    caso_codigo{"99999999999999999999999999", nenhum},
                    caso_codigo{"2147483648abc", nenhum}));

// What console::escreve_real writes, with standard output sent to a file.
std::string saida_de(const std::vector<double> &valores) {
    std::fflush(stdout);
    char modelo[] = "/tmp/cad_client_saida.XXXXXX";
    const int arquivo = mkstemp(modelo);
    const int original = dup(STDOUT_FILENO);
    if (arquivo < 0 || original < 0 || dup2(arquivo, STDOUT_FILENO) < 0) {
        return "could not redirect standard output";
    }
    for (double v : valores) {
        console::escreve_real(v);
        console::escreve("\n");
    }
    console::descarrega();
    dup2(original, STDOUT_FILENO);
    close(original);
    std::string texto;
    char bloco[4096];
    lseek(arquivo, 0, SEEK_SET);
    for (ssize_t n; (n = read(arquivo, bloco, sizeof bloco)) > 0;) {
        texto.append(bloco, static_cast<std::size_t>(n));
    }
    close(arquivo);
    unlink(modelo);
    return texto;
}

std::string como_printf(const std::vector<double> &valores) {
    std::string texto;
    for (double v : valores) {
        char numero[64];
        std::snprintf(numero, sizeof numero, "%g\n", v);
        texto += numero;
    }
    return texto;
}

TEST(EscreveReal, EscreveComoPrintfG) {
    const std::vector<double> valores = {
        1500.5,        2000,     0.125,    1234567,        2e6,
        350.5,         120,      0,        -0.0,           -1500.5,
        -2e6,          0.1,      1.0 / 3,  123456,         999999.4,
        999999.5,      0.0001,   0.00001,  0.000123456789, 1e15,
        1e100,         1e-300,   5e-324,   DBL_MIN,        DBL_MAX,
        -DBL_MAX,      2.5,      0.5e-4,   12345.65,       std::nan(""),
        -std::nan(""), HUGE_VAL, -HUGE_VAL};
    EXPECT_EQ(saida_de(valores), como_printf(valores));
}

TEST(EscreveReal, ValoresAoAcasoEscrevemComoPrintfG) {
    std::mt19937_64 gerador(1500);
    std::uniform_real_distribution<double> expoente(-20, 20);
    std::vector<double> valores;
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, expoente(gerador));
        // Short decimals too, where rounding at the sixth digit is a tie.
        valores.push_back(i % 2 ? v : std::round(v * 1e3) / 1e3);
        valores.push_back(-std::bit_cast<double>(gerador()));
    }
    EXPECT_EQ(saida_de(valores), como_printf(valores));
}

} // namespace
