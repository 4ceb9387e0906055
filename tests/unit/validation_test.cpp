#include "validation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct caso_cpf {
    std::string texto;
    int esperado;
};

class Cpf : public testing::TestWithParam<caso_cpf> {};

TEST_P(Cpf, AceitaSoOsDigitosVerificadoresCertos) {
    EXPECT_EQ(valida_cpf(GetParam().texto.c_str()), GetParam().esperado)
        << '"' << GetParam().texto << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Cpf,
    testing::Values(caso_cpf{"111.444.777-35", 1}, caso_cpf{"11144477735", 1},
                    caso_cpf{"111.444.777-36", 0}, caso_cpf{"111.444.777-53", 0},
                    caso_cpf{"123.456.789-09", 1}, caso_cpf{"12345678909", 1},
                    caso_cpf{"111.111.111-11", 0}, caso_cpf{"999.999.999-99", 0},
                    // Eleven zeros are refused like every other repeated digit.
                    caso_cpf{"00000000000", 0}, caso_cpf{"000.000.000-00", 0},
                    // The characters between the digits are not examined.
                    caso_cpf{"111x444x777x35", 1},
                    caso_cpf{"111\xb7"
                             "444\xb7"
                             "777\xff"
                             "35",
                             1},
                    caso_cpf{"   11144477735", 1},
                    // Neither 11 nor 14 characters.
                    caso_cpf{"111.444.77735", 0}, caso_cpf{" 111.444.777-35", 0},
                    caso_cpf{"111.444.777-35 ", 0}, caso_cpf{"", 0}, caso_cpf{"1114447773", 0},
                    caso_cpf{"111444777350", 0},
                    // 11 or 14 characters that do not hold exactly eleven digits.
                    caso_cpf{"111.4447773", 0}, caso_cpf{"1114447773.", 0},
                    caso_cpf{"111.444.777-3", 0}, caso_cpf{"111.444.777-3x", 0},
                    caso_cpf{"11144477735000", 0}, caso_cpf{"111.444.777355", 0},
                    caso_cpf{"abcdefghijk", 0}, caso_cpf{"..............", 0}));

TEST(Cpf, OnzeDigitosIguaisSaoRecusadosNasDuasFormas) {
    for (char d = '0'; d <= '9'; ++d) {
        const std::string onze(11, d);
        const std::string pontuado = onze.substr(0, 3) + "." + onze.substr(3, 3) + "." +
                                     onze.substr(6, 3) + "-" + onze.substr(9);
        EXPECT_EQ(valida_cpf(onze.c_str()), 0) << onze;
        EXPECT_EQ(valida_cpf(pontuado.c_str()), 0) << pontuado;
    }
}

struct caso_data {
    std::string texto;
    bool esperado;
};

class Data : public testing::TestWithParam<caso_data> {};

TEST_P(Data, AceitaSoDatasDoCalendario) {
    EXPECT_EQ(valida_data(GetParam().texto.c_str()), GetParam().esperado)
        << '"' << GetParam().texto << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Data,
    testing::Values(caso_data{"29/02/2000", true}, caso_data{"29/02/1900", false},
                    caso_data{"29/02/2004", true}, caso_data{"29/02/2001", false},
                    caso_data{"28/02/2001", true}, caso_data{"30/02/2000", false},
                    caso_data{"31/04/2001", false}, caso_data{"30/04/2001", true},
                    caso_data{"31/05/2000", true}, caso_data{"00/01/2000", false},
                    caso_data{"32/01/2000", false}, caso_data{"01/00/2000", false},
                    caso_data{"01/13/2000", false}, caso_data{"01/01/0000", false},
                    caso_data{"01/01/0001", true}, caso_data{"01/01/9999", true},
                    caso_data{"31/12/9999", true}, caso_data{"1/1/2000", false},
                    caso_data{"01/01/20001", false}, caso_data{"", false},
                    // The two separators may be any character.
                    caso_data{"01-01-2000", true}, caso_data{"01.01.2000", true},
                    caso_data{"01 01 2000", true},
                    caso_data{"01\xff"
                              "01\x80"
                              "2000",
                              true},
                    // Number positions must hold digits.
                    caso_data{"1:/01/2000", false}, caso_data{"0@/01/2000", false},
                    caso_data{"\xb1"
                              "1/01/2000",
                              false},
                    caso_data{"01/01/\xb0"
                              "000",
                              false},
                    caso_data{" 1/01/2000", false}, caso_data{"01/01/ 2000", false},
                    caso_data{"01/1 /2000", false}, caso_data{"+1/01/2000", false}));

// Every byte but a digit, in any of the eight number positions of a date
// that would otherwise pass, makes it no date.
TEST(Data, QualquerByteQueNaoSejaDigitoNumaPosicaoDeNumeroRecusa) {
    const std::string valida = "11/11/2011";
    ASSERT_TRUE(valida_data(valida.c_str()));
    for (int posicao : {0, 1, 3, 4, 6, 7, 8, 9}) {
        for (int byte = 1; byte < 256; ++byte) {
            if (byte >= '0' && byte <= '9') {
                continue;
            }
            std::string texto = valida;
            texto[posicao] = static_cast<char>(byte);
            EXPECT_FALSE(valida_data(texto.c_str())) << "byte " << byte << " at " << posicao;
        }
    }
}

// The calendar, computed by the standard library's own civil calendar.
bool eh_data(int dia, int mes, int ano) {
    using namespace std::chrono;
    return ano >= 1 && year_month_day{year{ano}, month{static_cast<unsigned>(mes)},
                                      day{static_cast<unsigned>(dia)}}
                           .ok();
}

TEST(Data, ConcordaComOCalendarioEmTodoAnoDe1a9999) {
    int divergencias = 0;
    char texto[16];
    for (int ano = 0; ano <= 9999; ++ano) {
        for (int mes = 0; mes <= 13; ++mes) {
            for (int dia = 0; dia <= 32; ++dia) {
                std::snprintf(texto, sizeof texto, "%02d/%02d/%04d", dia, mes, ano);
                if (valida_data(texto) != eh_data(dia, mes, ano) && ++divergencias <= 10) {
                    ADD_FAILURE() << texto << " gives " << valida_data(texto);
                }
            }
        }
    }
    EXPECT_EQ(divergencias, 0);
}

TEST(AnoBissexto, Tabela) {
    for (int ano : {4, 400, 2000, 2004, 0, -4, -400, 1600, 2400}) {
        EXPECT_EQ(ano_bissexto(ano), 1) << ano;
    }
    for (int ano : {1, 100, 1900, 2001, 2100, -1, -100, -1900, 1700}) {
        EXPECT_EQ(ano_bissexto(ano), 0) << ano;
    }
}

TEST(AnoBissexto, ConcordaComOCalendarioDeMenos9999a9999) {
    for (int ano = -9999; ano <= 9999; ++ano) {
        EXPECT_EQ(ano_bissexto(ano), std::chrono::year{ano}.is_leap() ? 1 : 0) << ano;
    }
}

TEST(CpfText, DigitsAndMaskWhateverTheSeparators) {
    struct Case {
        const char *cpf, *digits, *mask;
    };
    for (const auto &c : {
             Case{"111.444.777-35", "11144477735", "***.444.777-**"},
             Case{"11144477735", "11144477735", "***.444.777-**"},
             Case{"111-444-777/35", "11144477735", "***.444.777-**"},
             Case{"12.345", "12345", "**.***"},
             Case{"", "", ""},
             Case{"abc", "", "abc"},
         }) {
        EXPECT_EQ(digitos_cpf(c.cpf), c.digits) << c.cpf;
        EXPECT_EQ(mascara_cpf(c.cpf), c.mask) << c.cpf;
    }
}

} // namespace
