// The load's sort on registers chosen to break it, held against the order
// that defines it: a stable sort by the name comparison, equal names in file
// order (what inserting each record in turn gives).
#include "register/client_list.h"
#include "register/load_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Records of the given names, in file order; a name may carry bytes after its
// terminator, and one of 30 bytes has none (the field's last byte is zero).
class Register {
  public:
    explicit Register(const std::vector<std::string> &names) {
        for (const std::string &name : names) {
            cli *r = novo_cliente();
            EXPECT_NE(r, nullptr);
            std::memcpy(r->nome, name.data(), std::min(name.size(), sizeof r->nome - 1));
            records.push_back(r);
        }
    }
    ~Register() {
        for (cli *r : records) {
            libera_cliente(r);
        }
    }
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    std::vector<cli *> records;
};

std::vector<std::uint32_t> sorted_positions(const std::vector<cli *> &records) {
    std::vector<chave> keys;
    for (std::size_t i = 0; i < records.size(); ++i) {
        keys.push_back(chave_de(*records[i], static_cast<std::uint32_t>(i)));
    }
    ordena_chaves(records, keys);
    std::vector<std::uint32_t> positions;
    for (const chave &k : keys) {
        positions.push_back(k.indice);
    }
    return positions;
}

std::vector<std::uint32_t> expected_positions(const std::vector<cli *> &records) {
    std::vector<std::uint32_t> positions(records.size());
    for (std::uint32_t i = 0; i < positions.size(); ++i) {
        positions[i] = i;
    }
    std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        return stricmp(records[a]->nome, records[b]->nome) < 0;
    });
    return positions;
}

std::string random_case(std::string name, std::mt19937 &rng) {
    for (char &c : name) {
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && rng() % 3 == 0) {
            c = static_cast<char>(c ^ 0x20);
        }
    }
    return name;
}

// Names of common words, so that thousands share 8, 16 and 24 bytes; a few
// carry letters after their terminator, which no comparison may see.
std::vector<std::string> shared_prefixes(std::mt19937 &rng, std::size_t n) {
    static const char *const words[] = {
        "Maria",    "Jos\xc3\xa9", "Ana",    "da",    "dos",
        "de",       "Silva",       "Santos", "Souza", "Concei\xc3\xa7\xc3\xa3o",
        "Oliveira", "Lima",        "e",      "Sa",    "[x"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = words[rng() % 3];
        for (std::size_t w = rng() % 7; w > 0 && name.size() < 29; --w) {
            name += ' ';
            name += words[rng() % std::size(words)];
        }
        name = random_case(name.substr(0, 29), rng);
        if (rng() % 8 == 0 && name.size() < 25) {
            name += std::string(1, '\0') + "lixo";
        }
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> random_letters(std::mt19937 &rng, std::size_t n, std::size_t length) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        std::string name;
        for (std::size_t c = 0; c < length; ++c) {
            static const char symbols[] = "aAbBcC zZ\xe9";
            name += symbols[rng() % (sizeof symbols - 1)];
        }
        names.push_back(name);
    }
    return names;
}

struct RegisterCase {
    const char *name;
    std::function<std::vector<std::string>(std::mt19937 &)> names;
};

// The registers of the benchmarks' worst cases, and those that make the sort
// by ranks give up: random letters at once, and too many distinct pieces, at
// the first piece or a later one, after tens of thousands of keys were
// numbered.
TEST(LoadOrder, GivesTheStableOrderOfTheNameComparisonOnAdversarialRegisters) {
    const RegisterCase cases[] = {
        {"shared_prefixes", [](std::mt19937 &rng) { return shared_prefixes(rng, 30000); }},
        {"all_equal",
         [](std::mt19937 &rng) {
             std::vector<std::string> names;
             for (int i = 0; i < 5000; ++i) {
                 names.push_back(random_case("Maria da Silva", rng));
             }
             return names;
         }},
        {"sorted",
         [](std::mt19937 &rng) {
             auto names = shared_prefixes(rng, 20000);
             std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
                 return stricmp(a.c_str(), b.c_str()) < 0;
             });
             return names;
         }},
        {"reverse",
         [](std::mt19937 &rng) {
             auto names = shared_prefixes(rng, 20000);
             std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
                 return stricmp(a.c_str(), b.c_str()) > 0;
             });
             return names;
         }},
        {"names_of_29_bytes_differing_at_the_end",
         [](std::mt19937 &rng) {
             std::vector<std::string> names;
             for (const std::string &tail : random_letters(rng, 20000, 3)) {
                 names.push_back(random_case("Maria dos Santos Oliveir", rng) + "a" + tail + "z");
             }
             return names;
         }},
        {"random_letters", [](std::mt19937 &rng) { return random_letters(rng, 20000, 12); }},
        {"too_many_first_pieces",
         [](std::mt19937 &rng) {
             auto names = shared_prefixes(rng, 20000);
             for (const std::string &name : random_letters(rng, 90000, 9)) {
                 names.push_back(name);
             }
             return names;
         }},
        {"too_many_second_pieces",
         [](std::mt19937 &rng) {
             auto names = shared_prefixes(rng, 40000);
             for (const std::string &tail : random_letters(rng, 90000, 8)) {
                 names.push_back("Ana dos " + tail);
             }
             return names;
         }},
    };
    std::mt19937 rng(20270102);
    for (const auto &c : cases) {
        const Register r(c.names(rng));
        EXPECT_EQ(sorted_positions(r.records), expected_positions(r.records)) << c.name;
    }
}

} // namespace
