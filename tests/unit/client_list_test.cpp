#include "client_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int sinal(int x) {
    return (x > 0) - (x < 0);
}

struct caso_comparacao {
    const char *a;
    const char *b;
    int esperado; // sign of stricmp(a, b)
};

class Comparacao : public testing::TestWithParam<caso_comparacao> {};

TEST_P(Comparacao, DaOSinalEsperadoNosDoisSentidos) {
    const auto &c = GetParam();
    EXPECT_EQ(sinal(stricmp(c.a, c.b)), c.esperado) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sinal(stricmp(c.b, c.a)), -c.esperado) << '"' << c.b << "\" vs \"" << c.a << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Comparacao,
    testing::Values(caso_comparacao{"", "", 0}, caso_comparacao{"a", "A", 0},
                    caso_comparacao{"Ana Maria", "ANA mARIA", 0},
                    caso_comparacao{"Bruno", "carla", -1}, caso_comparacao{"abc", "ABD", -1},
                    caso_comparacao{"Ana", "Ana Maria", -1}, caso_comparacao{"", "a", -1},
                    caso_comparacao{"", "\x01", -1},
                    // Letters compare upper-cased, so 0x5B..0x60 come after every letter.
                    caso_comparacao{"_Ze", "zeca", 1}, caso_comparacao{"[", "Z", 1},
                    caso_comparacao{"[", "z", 1}, caso_comparacao{"`", "z", 1},
                    // '{' (0x7B) is past 'Z' but is not folded; '@' is before 'A'.
                    caso_comparacao{"{", "a", 1}, caso_comparacao{"@", "a", -1},
                    // Bytes from 0x80 are unsigned and never folded.
                    caso_comparacao{"\x80", "\x7f", 1}, caso_comparacao{"\xff", "z", 1},
                    caso_comparacao{"\xc1na", "zzz", 1}, caso_comparacao{"\xc1", "\xe1", -1},
                    caso_comparacao{"\xc3\x81", "\xc3\xa1", -1},
                    caso_comparacao{"a\xe9", "A\xe9", 0}));

TEST(Comparacao, OsSeisSinaisEntreZEaVemDepoisDeTodaLetra) {
    for (char sinal_ascii = 0x5B; sinal_ascii <= 0x60; ++sinal_ascii) {
        const char texto[] = {sinal_ascii, '\0'};
        for (char letra = 'A'; letra <= 'Z'; ++letra) {
            const char maiuscula[] = {letra, '\0'};
            const char minuscula[] = {static_cast<char>(letra + 32), '\0'};
            EXPECT_GT(stricmp(texto, maiuscula), 0) << texto << " vs " << maiuscula;
            EXPECT_GT(stricmp(texto, minuscula), 0) << texto << " vs " << minuscula;
        }
    }
}

TEST(Comparacao, SoDeAaZSaoIgualadas) {
    for (int c = 1; c < 256; ++c) {
        const char texto[] = {static_cast<char>(c), '\0'};
        for (int d = 1; d < 256; ++d) {
            const char outro[] = {static_cast<char>(d), '\0'};
            const bool mesma_letra =
                c != d && (c | 0x20) == (d | 0x20) && (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            EXPECT_EQ(stricmp(texto, outro) == 0, c == d || mesma_letra) << c << " vs " << d;
        }
    }
}

// Owns the records a test links, so each test ends with the list released.
class Lista : public testing::Test {
  protected:
    void TearDown() override {
        desaloca_tudo(inicio);
        EXPECT_EQ(inicio, nullptr);
    }

    cli *registro(const char *nome, int codigo) {
        cli *novo = novo_cliente();
        EXPECT_NE(novo, nullptr);
        novo->codigo = codigo;
        std::strncpy(novo->nome, nome, sizeof novo->nome - 1);
        return novo;
    }

    void insere(const char *nome, int codigo) { insere_ordenado(inicio, registro(nome, codigo)); }

    // "nome:codigo" of each record from the head; checks the last link too.
    std::vector<std::string> conteudo() const {
        std::vector<std::string> v;
        for (const cli *aux = inicio; aux != nullptr && v.size() < 100; aux = aux->prox) {
            v.push_back(std::string(aux->nome) + ":" + std::to_string(aux->codigo));
        }
        return v;
    }

    cli *inicio = nullptr;
};

using nomes = std::vector<const char *>;
using resultado = std::vector<std::string>;

struct caso_insercao {
    nomes inseridos; // codes 1, 2, ... in insertion order
    resultado esperado;
};

class Insercao : public Lista, public testing::WithParamInterface<caso_insercao> {};

TEST_P(Insercao, PoeCadaNomeEmSeuLugar) {
    int codigo = 0;
    for (const char *nome : GetParam().inseridos) {
        insere(nome, ++codigo);
    }
    EXPECT_EQ(conteudo(), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Insercao,
    testing::Values(caso_insercao{{"carla"}, {"carla:1"}},
                    caso_insercao{{"carla", "Bruno"}, {"Bruno:2", "carla:1"}},
                    caso_insercao{{"Ana", "Carla", "ana"}, {"Ana:1", "ana:3", "Carla:2"}},
                    caso_insercao{{"MARIA", "maria", "Maria"}, {"MARIA:1", "maria:2", "Maria:3"}},
                    caso_insercao{{"b", "c", "a", "d"}, {"a:3", "b:1", "c:2", "d:4"}},
                    caso_insercao{{"Ana Maria", "Ana", ""}, {":3", "Ana:2", "Ana Maria:1"}},
                    caso_insercao{{"_Ze", "zeca", "[", "Zeca"},
                                  {"zeca:2", "Zeca:4", "[:3", "_Ze:1"}},
                    caso_insercao{{"\xc1gata", "Zelia", "\xe1gata", "agata"},
                                  {"agata:4", "Zelia:2", "\xc1gata:1", "\xe1gata:3"}},
                    // Equal names interleaved with others keep their insertion order.
                    caso_insercao{{"bia", "ana", "BIA", "caio", "Bia", "ANA"},
                                  {"ana:2", "ANA:6", "bia:1", "BIA:3", "Bia:5", "caio:4"}}));

TEST_F(Lista, InsercaoAcertaOLigamentoQueONovoTrazia) {
    cli *lixo = registro("lixo", 99);
    cli *novo = registro("ana", 1);
    novo->prox = lixo;
    insere_ordenado(inicio, novo);
    EXPECT_EQ(novo->prox, nullptr);
    cli *ultimo = registro("zeca", 2);
    ultimo->prox = lixo;
    insere_ordenado(inicio, ultimo);
    EXPECT_EQ(ultimo->prox, nullptr);
    libera_cliente(lixo);
    EXPECT_EQ(conteudo(), (resultado{"ana:1", "zeca:2"}));
}

TEST_F(Lista, BuscaEmListaVaziaNaoAcha) {
    EXPECT_EQ(busca_codigo(nullptr, 7), nullptr);
}

TEST_F(Lista, BuscaAchaOPrimeiroPorNomeEntreCodigosRepetidos) {
    insere("zeca", 7);
    insere("bia", 3);
    insere("Ana", 7);
    insere("carlos", 0);
    insere("dora", -5);
    cli *achado = busca_codigo(inicio, 7);
    ASSERT_NE(achado, nullptr);
    EXPECT_STREQ(achado->nome, "Ana");
    // From the record after it on, the other code 7 is found.
    cli *outro = busca_codigo(achado->prox, 7);
    ASSERT_NE(outro, nullptr);
    EXPECT_STREQ(outro->nome, "zeca");
    EXPECT_EQ(busca_codigo(outro->prox, 7), nullptr);
    ASSERT_NE(busca_codigo(inicio, 0), nullptr);
    EXPECT_STREQ(busca_codigo(inicio, 0)->nome, "carlos");
    ASSERT_NE(busca_codigo(inicio, -5), nullptr);
    EXPECT_STREQ(busca_codigo(inicio, -5)->nome, "dora");
    EXPECT_EQ(busca_codigo(inicio, 8), nullptr);
    EXPECT_EQ(conteudo(), (resultado{"Ana:7", "bia:3", "carlos:0", "dora:-5", "zeca:7"}));
}

struct caso_exclusao {
    int codigo;
    resultado esperado;
};

class Exclusao : public Lista, public testing::WithParamInterface<caso_exclusao> {};

TEST_P(Exclusao, TiraSoOClienteDoCodigo) {
    insere("ana", 1);
    insere("bia", 2);
    insere("caio", 3);
    cli *const cabeca = inicio;
    cli *aux = busca_codigo(inicio, GetParam().codigo);
    ASSERT_NE(aux, nullptr);
    exclui(inicio, aux);
    EXPECT_EQ(aux, nullptr);
    // The head's storage stays in place, whichever record went.
    EXPECT_EQ(inicio, cabeca);
    EXPECT_EQ(conteudo(), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Tabela, Exclusao,
                         testing::Values(caso_exclusao{1, {"bia:2", "caio:3"}},
                                         caso_exclusao{2, {"ana:1", "caio:3"}},
                                         caso_exclusao{3, {"ana:1", "bia:2"}}));

TEST_F(Lista, ExcluirOPrimeiroMoveOSeguinteParaOLugarDele) {
    insere("ana", 1);
    insere("bia", 2);
    insere("caio", 3);
    cli *const cabeca = inicio;
    cli *const terceiro = inicio->prox->prox;
    cli *aux = inicio;
    exclui(inicio, aux);
    EXPECT_EQ(inicio, cabeca);
    EXPECT_STREQ(inicio->nome, "bia");
    EXPECT_EQ(inicio->codigo, 2);
    EXPECT_EQ(inicio->prox, terceiro);
}

TEST_F(Lista, ExcluirOUltimoDeDoisDeixaACabecaSemSeguinte) {
    insere("ana", 1);
    insere("bia", 2);
    cli *aux = inicio->prox;
    exclui(inicio, aux);
    ASSERT_NE(inicio, nullptr);
    EXPECT_EQ(inicio->prox, nullptr);
    EXPECT_EQ(conteudo(), (resultado{"ana:1"}));
}

TEST_F(Lista, ExcluirOUnicoEsvaziaALista) {
    insere("ana", 1);
    cli *aux = inicio;
    exclui(inicio, aux);
    EXPECT_EQ(inicio, nullptr);
    EXPECT_EQ(aux, nullptr);
}

TEST_F(Lista, ExclusoesSeguidasAteEsvaziar) {
    for (int i = 1; i <= 6; ++i) {
        insere(std::string(1, static_cast<char>('a' + i)).c_str(), i);
    }
    for (int codigo : {6, 1, 4, 3, 5, 2}) {
        cli *aux = busca_codigo(inicio, codigo);
        ASSERT_NE(aux, nullptr) << codigo;
        exclui(inicio, aux);
        EXPECT_EQ(busca_codigo(inicio, codigo), nullptr);
    }
    EXPECT_EQ(inicio, nullptr);
}

TEST_F(Lista, DesalocaTudoEmListaVaziaNaoMudaNada) {
    desaloca_tudo(inicio);
    EXPECT_EQ(inicio, nullptr);
}

TEST_F(Lista, DesalocaTudoDeixaACabecaNula) {
    for (int i = 0; i < 50; ++i) {
        insere(i % 2 ? "par" : "impar", i);
    }
    desaloca_tudo(inicio);
    EXPECT_EQ(inicio, nullptr);
}

// A batch inserted at once must give exactly the list that inserting its
// records one by one gives: same order, equal names (in any letter case)
// after those already there and among themselves in batch order.
struct BatchCase {
    const char *name;
    std::vector<const char *> loaded;
    std::vector<const char *> batch;
};

std::vector<std::pair<std::string, int>> contents(const cli *head) {
    std::vector<std::pair<std::string, int>> out;
    for (; head != nullptr; head = head->prox) {
        out.emplace_back(head->nome, head->codigo);
    }
    return out;
}

cli *make_record(const char *name, int code) {
    cli *r = novo_cliente();
    std::strncpy(r->nome, name, sizeof r->nome - 1);
    r->codigo = code;
    return r;
}

TEST(BatchInsertion, MatchesRepeatedInsertion) {
    const BatchCase cases[] = {
        {"empty list, empty batch", {}, {}},
        {"into an empty list", {}, {"carla", "Bruno", "ana", "Ana"}},
        {"empty batch", {"Ana", "Bruno"}, {}},
        {"equal names go after the loaded ones", {"ANA", "maria"}, {"ana", "Ana", "MARIA", "aNa"}},
        {"before the head and past the tail", {"Joao", "Luiz"}, {"Zeca", "Abel", "_Ze", ""}},
        {"bytes above 0x7F after every letter",
         {"\xc3\x89rica", "Zuleica"},
         {"\xc3\xa9rica", "Erica", "zz"}},
        {"every name the same", {"x", "X", "x"}, {"X", "x", "X", "x"}},
    };
    for (const auto &c : cases) {
        cli *expected = nullptr;
        cli *actual = nullptr;
        int code = 0;
        for (const char *name : c.loaded) {
            insere_ordenado(expected, make_record(name, ++code));
            insere_ordenado(actual, make_record(name, code));
        }
        std::vector<cli *> batch;
        for (const char *name : c.batch) {
            insere_ordenado(expected, make_record(name, ++code));
            batch.push_back(make_record(name, code));
        }
        insere_lote(actual, batch);
        EXPECT_EQ(contents(actual), contents(expected)) << c.name;
        desaloca_tudo(expected);
        desaloca_tudo(actual);
    }
}

TEST(BatchInsertion, MatchesRepeatedInsertionOnARandomRegister) {
    // Few distinct names, so that runs of equal names are long on both sides.
    const char *names[] = {"ana", "ANA", "Bia", "bia", "caio", "_x", "", "\xc3\x81gata"};
    unsigned seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 8; };
    cli *expected = nullptr;
    cli *actual = nullptr;
    int code = 0;
    for (int i = 0; i < 300; ++i) {
        const char *name = names[next()];
        insere_ordenado(expected, make_record(name, ++code));
        insere_ordenado(actual, make_record(name, code));
    }
    std::vector<cli *> batch;
    for (int i = 0; i < 500; ++i) {
        const char *name = names[next()];
        insere_ordenado(expected, make_record(name, ++code));
        batch.push_back(make_record(name, code));
    }
    insere_lote(actual, batch);
    EXPECT_EQ(contents(actual), contents(expected));
    desaloca_tudo(expected);
    desaloca_tudo(actual);
}

} // namespace
