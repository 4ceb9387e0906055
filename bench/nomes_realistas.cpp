// Registers shaped like real ones: a few hundred common Brazilian first names
// and surnames, drawn with falling frequencies, so that "Maria da Silva ..."
// comes by the ten thousand; particles, UTF-8 accents, and the case variants
// that typing brings (some names all upper case, some all lower case).
// The lists and the draws are fixed, so every run measures the same register.
#include "bench_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bancada {

namespace {

// In falling order of frequency.
constexpr std::string_view primeiros_nomes[] = {
    "Maria",     "José",      "Ana",        "João",      "Antônio", "Francisco", "Carlos",
    "Paulo",     "Pedro",     "Lucas",      "Luiz",      "Marcos",  "Luís",      "Gabriel",
    "Rafael",    "Francisca", "Daniel",     "Marcelo",   "Bruno",   "Eduardo",   "Felipe",
    "Raimundo",  "Rodrigo",   "Antônia",    "Adriana",   "Juliana", "Márcia",    "Fernanda",
    "Patrícia",  "Aline",     "Sandra",     "Camila",    "Amanda",  "Bruna",     "Jéssica",
    "Letícia",   "Júlia",     "Luciana",    "Vanessa",   "Mariana", "Gabriela",  "Vera",
    "Vitória",   "Larissa",   "Cláudia",    "Beatriz",   "Luana",   "Rita",      "Sônia",
    "Renata",    "Eliane",    "Josefa",     "Simone",    "Natália", "Cristiane", "Carla",
    "Débora",    "Rosângela", "Jaqueline",  "Rosa",      "Daniela", "Aparecida", "Marlene",
    "Terezinha", "Raimunda",  "Andreia",    "Fabiana",   "Lúcia",   "Raquel",    "Ângela",
    "Rafaela",   "Jorge",     "Manoel",     "Sebastião", "Miguel",  "Matheus",   "Leonardo",
    "André",     "Fernando",  "Fábio",      "Ricardo",   "Gustavo", "Guilherme", "Vinícius",
    "Alexandre", "Diego",     "Roberto",    "Sérgio",    "Thiago",  "Márcio",    "Júlio",
    "Henrique",  "Otávio",    "Caio",       "Igor",      "Davi",    "Arthur",    "Heitor",
    "Bernardo",  "Samuel",    "Enzo",       "Benedito",  "Geraldo", "Joaquim",   "Valdir",
    "Édson",     "Conceição", "Helena",     "Alice",     "Laura",   "Valentina", "Sophia",
    "Isabela",   "Lívia",     "Cecília",    "Heloísa",   "Lara",    "Eloá",      "Yasmin",
    "Cauã",      "Wesley",    "Wellington", "Kauê",      "Ítalo",   "Emanuel",   "Lorena",
};

// Surnames with the particle they usually take ("" when none).
struct sobrenome {
    std::string_view nome;
    std::string_view particula;
};

constexpr sobrenome sobrenomes[] = {
    {"Silva", "da"},     {"Santos", "dos"},  {"Oliveira", "de"},   {"Souza", "de"},
    {"Rodrigues", ""},   {"Ferreira", ""},   {"Alves", ""},        {"Pereira", ""},
    {"Lima", ""},        {"Gomes", ""},      {"Costa", "da"},      {"Ribeiro", ""},
    {"Martins", ""},     {"Carvalho", "de"}, {"Almeida", "de"},    {"Lopes", ""},
    {"Soares", ""},      {"Fernandes", ""},  {"Vieira", ""},       {"Barbosa", ""},
    {"Rocha", "da"},     {"Dias", ""},       {"Nascimento", "do"}, {"Andrade", "de"},
    {"Moreira", ""},     {"Nunes", ""},      {"Marques", ""},      {"Machado", ""},
    {"Mendes", ""},      {"Freitas", "de"},  {"Cardoso", ""},      {"Ramos", ""},
    {"Gonçalves", ""},   {"Santana", ""},    {"Teixeira", ""},     {"Araújo", ""},
    {"Conceição", "da"}, {"Jesus", "de"},    {"Moraes", "de"},     {"Batista", ""},
    {"Cavalcanti", ""},  {"Monteiro", ""},   {"Correia", ""},      {"Pinto", ""},
    {"Cruz", "da"},      {"Campos", ""},     {"Barros", ""},       {"Castro", "de"},
    {"Reis", "dos"},     {"Azevedo", "de"},  {"Sales", ""},        {"Brito", "de"},
    {"Simões", ""},      {"Magalhães", ""},  {"Guimarães", ""},    {"Brandão", ""},
    {"Falcão", ""},      {"Assunção", "da"}, {"Paixão", "da"},     {"Luz", "da"},
    {"Sousa", "de"},     {"Miranda", ""},    {"Fonseca", "da"},    {"Medeiros", ""},
    {"Xavier", ""},      {"Pires", ""},      {"Nogueira", ""},     {"Aragão", ""},
    {"Prado", "do"},     {"Anjos", "dos"},   {"Cunha", "da"},      {"Mota", "da"},
    {"Farias", ""},      {"Borges", ""},     {"Macedo", ""},       {"Queiroz", ""},
    {"Tavares", ""},     {"Bezerra", ""},    {"Lacerda", ""},      {"Siqueira", ""},
    {"Nóbrega", ""},     {"Quintão", ""},    {"Damásio", ""},      {"Estêvão", ""},
};

// Index i drawn with weight 1 / (i + 1): the few common ones dominate.
class zipf {
  public:
    explicit zipf(std::size_t n) {
        std::vector<double> pesos(n);
        for (std::size_t i = 0; i < n; ++i) {
            pesos[i] = 1.0 / static_cast<double>(i + 1);
        }
        dist_ = std::discrete_distribution<std::size_t>(pesos.begin(), pesos.end());
    }
    std::size_t operator()(std::mt19937 &g) { return dist_(g); }

  private:
    std::discrete_distribution<std::size_t> dist_;
};

// Upper or lower case of ASCII letters and of the accented letters of
// Latin-1 in UTF-8 (0xC3 followed by 0x80-0x9E upper, 0xA0-0xBE lower).
void muda_caixa(std::string &nome, bool para_maiusculas) {
    for (std::size_t i = 0; i < nome.size(); ++i) {
        auto c = static_cast<unsigned char>(nome[i]);
        if (c == 0xC3 && i + 1 < nome.size()) {
            auto &seguinte = reinterpret_cast<unsigned char &>(nome[++i]);
            if (para_maiusculas && seguinte >= 0xA0 && seguinte <= 0xBE && seguinte != 0xB7) {
                seguinte = static_cast<unsigned char>(seguinte - 0x20);
            } else if (!para_maiusculas && seguinte >= 0x80 && seguinte <= 0x9E &&
                       seguinte != 0x97) {
                seguinte = static_cast<unsigned char>(seguinte + 0x20);
            }
        } else if (para_maiusculas && c >= 'a' && c <= 'z') {
            nome[i] = static_cast<char>(c - 0x20);
        } else if (!para_maiusculas && c >= 'A' && c <= 'Z') {
            nome[i] = static_cast<char>(c + 0x20);
        }
    }
}

// Appends " palavra" when it still fits in the field (29 bytes of text).
bool acrescenta(std::string &nome, std::string_view palavra) {
    if (nome.size() + 1 + palavra.size() > 29) {
        return false;
    }
    nome += ' ';
    nome += palavra;
    return true;
}

class gerador_de_nomes {
  public:
    std::string operator()(std::mt19937 &g) {
        std::uniform_int_distribution<int> cem(0, 99);
        std::string nome(primeiros_nomes[primeiro_(g)]);
        if (cem(g) < 25) {
            acrescenta(nome, primeiros_nomes[primeiro_(g)]);
        }
        const int quantos = 1 + (cem(g) < 45) + (cem(g) < 30);
        for (int i = 0; i < quantos; ++i) {
            const sobrenome &s = sobrenomes[sobrenome_(g)];
            if (i + 1 == quantos && i > 0 && cem(g) < 4 && !acrescenta(nome, "e")) {
                break;
            }
            const bool com_particula = !s.particula.empty() && cem(g) < 70;
            const std::size_t falta =
                s.nome.size() + 1 + (com_particula ? s.particula.size() + 1 : 0);
            if (nome.size() + falta > 29) {
                break;
            }
            if (com_particula) {
                acrescenta(nome, s.particula);
            }
            acrescenta(nome, s.nome);
        }
        const int caixa = cem(g);
        if (caixa < 8) {
            muda_caixa(nome, true);
        } else if (caixa < 14) {
            muda_caixa(nome, false);
        }
        return nome;
    }

  private:
    zipf primeiro_{std::size(primeiros_nomes)};
    zipf sobrenome_{std::size(sobrenomes)};
};

// A real register's CPFs are valid and each client's own: nine digits from
// the code, through a bijection modulo 10^9 (so no two codes share them, and
// no code up to 10^8 gets nine equal digits), and the two check digits.
void escreve_cpf(cli &registro, std::int32_t codigo) {
    const std::uint64_t base = static_cast<std::uint64_t>(codigo) * 387420509u % 1000000000u;
    int d[11];
    for (int i = 8, resto = static_cast<int>(base); i >= 0; --i, resto /= 10) {
        d[i] = resto % 10;
    }
    for (const int n : {9, 10}) {
        int soma = 0;
        for (int i = 0; i < n; ++i) {
            soma += d[i] * (n + 1 - i);
        }
        d[n] = soma % 11 < 2 ? 0 : 11 - soma % 11;
    }
    std::snprintf(registro.CPF, sizeof registro.CPF, "%d%d%d.%d%d%d.%d%d%d-%d%d", d[0], d[1], d[2],
                  d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10]);
}

} // namespace

struct nomes_realistas::sorteio : gerador_de_nomes {};

nomes_realistas::nomes_realistas() : sorteio_(std::make_unique<sorteio>()) {}
nomes_realistas::~nomes_realistas() = default;

void nomes_realistas::preenche(cli &registro, std::int32_t codigo, std::mt19937 &g) {
    registro.codigo = codigo;
    const std::string nome = (*sorteio_)(g);
    std::memcpy(registro.nome, nome.c_str(), nome.size() + 1);
    escreve_cpf(registro, codigo);
    g.discard(2); // the draws a random CPF took: the fields after it stay as they were
    // Incomes around a few thousand, in cents, with a long tail above.
    std::lognormal_distribution<double> renda(7.8, 0.7);
    registro.renda = std::round(renda(g) * 100) / 100;
    const auto dia = static_cast<unsigned>(1 + g() % 28);
    const auto mes = static_cast<unsigned>(1 + g() % 12);
    const auto ano = static_cast<unsigned>(1935 + g() % 72);
    std::snprintf(registro.dn, sizeof registro.dn, "%02u/%02u/%04u", dia, mes, ano);
}

} // namespace bancada
