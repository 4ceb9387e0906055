// The commands' one open-addressed table: every key found again after the
// table grew, whatever the keys' shape, with its value; the extreme keys
// beside the empty-slot mark; a fresh reservation empty.
#include "common/number_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Keys that share their low bits, or run in sequence, or sit at both ends
// of the key type (0, and the largest key it takes).
std::vector<std::uint32_t> keys_of_every_shape() {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t k = 0; k < 3000; ++k) {
        keys.push_back(k);
        keys.push_back((k + 1) << 20);
        keys.push_back(std::numeric_limits<std::uint32_t>::max() - 1 - k);
    }
    return keys;
}

TEST(NumberTable, ASetTakesEachKeyOnceAcrossItsGrowth) {
    tabela_de_numeros<std::uint32_t> set;
    const auto keys = keys_of_every_shape();
    for (const std::uint32_t k : keys) {
        EXPECT_FALSE(set.tem(k)) << k;
        EXPECT_TRUE(set.insere(k)) << k;
        EXPECT_FALSE(set.insere(k)) << k;
    }
    for (const std::uint32_t k : keys) {
        EXPECT_TRUE(set.tem(k)) << k;
    }
    EXPECT_FALSE(set.tem(5000));
    EXPECT_FALSE(set.tem(std::numeric_limits<std::uint32_t>::max() - 5000));
}

TEST(NumberTable, AMapKeepsEveryValueAcrossItsGrowth) {
    tabela_de_numeros<std::uint32_t, std::uint64_t> map;
    EXPECT_EQ(map.busca(7), nullptr); // before any slot exists
    const auto keys = keys_of_every_shape();
    for (const std::uint32_t k : keys) {
        EXPECT_EQ(map.valor(k), 0u) << k;
        map.valor(k) = std::uint64_t{k} * 3 + 1;
    }
    for (const std::uint32_t k : keys) {
        const std::uint64_t *v = map.busca(k);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(*v, std::uint64_t{k} * 3 + 1) << k;
    }
    EXPECT_EQ(map.busca(5000), nullptr);
    map.reserva(10);
    EXPECT_EQ(map.busca(keys.front()), nullptr);
    EXPECT_EQ(map.busca(keys.back()), nullptr);
}

} // namespace
