#include "bench_support.h"

#include "client_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

namespace bancada {

namespace {

void preenche_nome(char *nome, std::mt19937 &gerador) {
    static constexpr char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ    ";
    std::uniform_int_distribution<int> tamanho(2, 29);
    std::uniform_int_distribution<int> letra(0, sizeof letras - 2);
    const int n = tamanho(gerador);
    for (int i = 0; i < n; ++i) {
        nome[i] = letras[letra(gerador)];
    }
    nome[n] = '\0';
}

void preenche_registro(cli &registro, std::int32_t codigo, std::mt19937 &gerador) {
    registro.codigo = codigo;
    preenche_nome(registro.nome, gerador);
    std::snprintf(registro.CPF, sizeof registro.CPF, "%011u",
                  static_cast<unsigned>(gerador() % 100000000000ULL));
    registro.renda = 100.0 + static_cast<double>(gerador() % 10000000) / 100.0;
    const auto dia = static_cast<unsigned>(1 + gerador() % 28);
    const auto mes = static_cast<unsigned>(1 + gerador() % 12);
    const auto ano = static_cast<unsigned>(1920 + gerador() % 90);
    std::snprintf(registro.dn, sizeof registro.dn, "%02u/%02u/%04u", dia, mes, ano);
}

struct diretorio_temporario {
    std::string caminho;
    diretorio_temporario() {
        const char *base = std::getenv("TMPDIR");
        std::string modelo = std::string(base ? base : "/tmp") + "/cad_client_bench.XXXXXX";
        if (mkdtemp(modelo.data()) == nullptr) {
            throw std::runtime_error("mkdtemp falhou");
        }
        caminho = modelo;
    }
    ~diretorio_temporario() {
        std::error_code ignorado;
        std::filesystem::remove_all(caminho, ignorado);
    }
};

} // namespace

std::vector<cli *> gera_registros(std::size_t n, std::uint32_t semente) {
    std::mt19937 gerador(semente);
    std::vector<std::int32_t> codigos(n);
    for (std::size_t i = 0; i < n; ++i) {
        codigos[i] = static_cast<std::int32_t>(i + 1);
    }
    std::shuffle(codigos.begin(), codigos.end(), gerador);
    std::vector<cli *> registros;
    registros.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        cli *novo = novo_cliente();
        if (novo == nullptr) {
            throw std::bad_alloc();
        }
        preenche_registro(*novo, codigos[i], gerador);
        registros.push_back(novo);
    }
    return registros;
}

void libera_todos(std::vector<cli *> &registros) {
    for (cli *registro : registros) {
        libera_cliente(registro);
    }
    registros.clear();
}

cli *liga_em_ordem(const std::vector<cli *> &registros) {
    cli *ini = nullptr;
    for (auto it = registros.rbegin(); it != registros.rend(); ++it) {
        (*it)->prox = ini;
        ini = *it;
    }
    return ini;
}

void escreve_arquivo(const std::string &caminho, const std::vector<cli *> &registros) {
    std::FILE *f = std::fopen(caminho.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("nao abriu " + caminho);
    }
    unsigned char imagem[tamanho_imagem];
    for (const cli *registro : registros) {
        codifica_imagem(*registro, imagem);
        std::fwrite(imagem, 1, sizeof imagem, f);
    }
    if (std::fclose(f) != 0) {
        throw std::runtime_error("nao gravou " + caminho);
    }
}

const std::string &diretorio_de_trabalho() {
    static const diretorio_temporario diretorio;
    return diretorio.caminho;
}

std::string arquivo_aleatorio(std::size_t n) {
    static std::map<std::size_t, std::string> feitos;
    if (auto it = feitos.find(n); it != feitos.end()) {
        return it->second;
    }
    const std::string caminho = diretorio_de_trabalho() + "/clientes_" + std::to_string(n);
    auto registros = gera_registros(n, 20240601u + static_cast<std::uint32_t>(n));
    escreve_arquivo(caminho, registros);
    libera_todos(registros);
    return feitos[n] = caminho;
}

bool carrega_por_insercao(const char *caminho, cli *&ini) {
    std::FILE *f = std::fopen(caminho, "rb");
    if (f == nullptr) {
        return false;
    }
    unsigned char lereg[tamanho_imagem];
    bool ok = true;
    while (std::fread(lereg, 1, sizeof lereg, f) == sizeof lereg) {
        cli *novo = novo_cliente();
        if (novo == nullptr) {
            ok = false;
            break;
        }
        decodifica_imagem(lereg, *novo);
        insere_ordenado(ini, novo);
    }
    std::fclose(f);
    return ok;
}

} // namespace bancada
