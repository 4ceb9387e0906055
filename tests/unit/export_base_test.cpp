#include "common/export_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// `text` into a zeroed field, cut to leave its NUL.
void put(char *field, std::size_t size, const char *text) {
    std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

cli client(std::int32_t codigo, const char *nome, const char *cpf, double renda, const char *dn) {
    cli c{};
    c.codigo = codigo;
    put(c.nome, sizeof c.nome, nome);
    put(c.CPF, sizeof c.CPF, cpf);
    c.renda = renda;
    put(c.dn, sizeof c.dn, dn);
    return c;
}

std::string cell_of(const cli &c) {
    const comprimentos_texto lengths{std::strlen(c.nome), std::strlen(c.CPF), std::strlen(c.dn)};
    return celula_da_base(c, lengths);
}

// Every stored field comes back byte for byte, whatever a sheet could not
// hold as it stands.
TEST(BaseCell, GivesBackTheStoredFields) {
    const std::vector<cli> clients = {
        client(1, "Ana", "11144477735", 1500.5, "15/03/1980"),
        client(0, "Z\xC3\xA9|100%_x0041_", "111.444.777-35", 0.125, ""),
        client(-2147483647 - 1, "a\x01\x7F\xE9\xFF", "\xEF\xBF\xBE", 1e300, "31/02/2000"),
        client(2147483647, "12345678901234567890123456789", "abc", -0.0, "%%"),
    };
    for (const cli &c : clients) {
        SCOPED_TRACE(cell_of(c));
        cli base{};
        ASSERT_EQ(le_base(cell_of(c), base), leitura_da_base::lida);
        EXPECT_EQ(base.codigo, c.codigo);
        EXPECT_STREQ(base.nome, c.nome);
        EXPECT_STREQ(base.CPF, c.CPF);
        EXPECT_STREQ(base.dn, c.dn);
        EXPECT_EQ(std::signbit(base.renda), std::signbit(c.renda));
        EXPECT_EQ(base.renda, c.renda);
    }
    cli base{};
    ASSERT_EQ(le_base(cell_of(client(4, "N", "1", std::nan(""), "x")), base),
              leitura_da_base::lida);
    EXPECT_TRUE(std::isnan(base.renda));
}

// A cell edited by hand, cut, or of another form is never taken for a base.
TEST(BaseCell, RefusesAnyOtherText) {
    const std::string good = cell_of(client(12, "Ana", "11144477735", 1500.5, "15/03/1980"));
    std::string edited = good;
    edited.replace(edited.find("1500.5"), 6, "1999.0");
    std::string other_sum = good;
    other_sum.back() = other_sum.back() == '0' ? '1' : '0';
    const std::vector<std::string> refused = {
        "",
        edited,
        other_sum,
        good.substr(0, good.size() - 1),
        good.substr(1),
        good + "|",
        "B1|12|Ana|11144477735|1500.5|15/03/1980",
        "12",
    };
    for (const std::string &cell : refused) {
        SCOPED_TRACE(cell);
        cli base = client(9, "x", "y", 1, "z");
        EXPECT_EQ(le_base(cell, base), leitura_da_base::alterada);
        EXPECT_EQ(base.codigo, 0);
        EXPECT_STREQ(base.nome, "");
    }
}

TEST(BaseHeader, RecordsTheRegisterTheTimeAndTheScope) {
    for (const bool whole : {true, false}) {
        const std::string header = cabecalho_da_base(0x0123456789abcdefu, 86400 * 365, whole);
        EXPECT_TRUE(e_cabecalho_da_base(header));
        EXPECT_EQ(header.find_first_of(";,"), std::string::npos) << header;
        const auto read = le_cabecalho_da_base(header);
        ASSERT_TRUE(read.has_value()) << header;
        EXPECT_EQ(read->resumo, 0x0123456789abcdefu);
        EXPECT_EQ(read->quando.size(), 19u);
        EXPECT_EQ(read->completa, whole);
    }
    EXPECT_FALSE(le_cabecalho_da_base("Base da exportação (não altere esta coluna)"));
    EXPECT_FALSE(le_cabecalho_da_base("Base"));
}

} // namespace
