#include "bench_support.h"

#include "register/client_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>

namespace bancada {

namespace {

void preenche_nome(char *nome, std::mt19937 &gerador) {
    static constexpr char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ    ";
    std::uniform_int_distribution<int> tamanho(2, 29);
    // The bounds are inclusive: `sizeof` counts 56 characters plus the terminator, 57, so 55 is
    // the last valid index.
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
    // Cents are drawn as an integer, giving 100.00 to 100099.99.
    registro.renda = 100.0 + static_cast<double>(gerador() % 10000000) / 100.0;
    // Stopping at day 28 keeps the date valid in every month; years run from 1920 to 2009.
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
        // `mkdtemp` replaces the X's inside `modelo` itself, so the real path is known only after
        // the call.
        if (mkdtemp(modelo.data()) == nullptr) {
            throw std::runtime_error("mkdtemp falhou");
        }
        caminho = modelo;
    }
    ~diretorio_temporario() {
        // The `error_code` overload reports a failed removal without throwing out of the
        // destructor.
        std::error_code ignorado;
        std::filesystem::remove_all(caminho, ignorado);
    }
};

} // namespace

void gera_clientes(cadastro tipo, std::size_t n, std::uint32_t semente,
                   const std::function<void(const cli &)> &recebe) {
    std::mt19937 gerador(semente);
    std::vector<std::int32_t> codigos(n);
    for (std::size_t i = 0; i < n; ++i) {
        codigos[i] = static_cast<std::int32_t>(i + 1);
    }
    // The codes are shuffled before any client is drawn, so the same `semente` and `n` give both
    // kinds the same code order.
    std::shuffle(codigos.begin(), codigos.end(), gerador);
    std::unique_ptr<nomes_realistas> nomes;
    if (tipo == cadastro::realista) {
        nomes = std::make_unique<nomes_realistas>();
    }
    // One record is reused for all clients, so `recebe` must copy whatever it keeps. The reset in
    // the loop clears what a longer previous name would leave past the terminator.
    cli registro{};
    for (std::size_t i = 0; i < n; ++i) {
        registro = cli{};
        if (nomes) {
            nomes->preenche(registro, codigos[i], gerador);
        } else {
            preenche_registro(registro, codigos[i], gerador);
        }
        recebe(registro);
    }
}

std::vector<cli *> gera_registros(cadastro tipo, std::size_t n, std::uint32_t semente) {
    std::vector<cli *> registros;
    registros.reserve(n);
    gera_clientes(tipo, n, semente, [&registros](const cli &registro) {
        cli *novo = novo_cliente();
        if (novo == nullptr) {
            throw std::bad_alloc();
        }
        *novo = registro;
        registros.push_back(novo);
    });
    return registros;
}

std::vector<cli *> gera_registros(std::size_t n, std::uint32_t semente) {
    return gera_registros(cadastro::aleatorio, n, semente);
}

void libera_todos(std::vector<cli *> &registros) {
    for (cli *registro : registros) {
        libera_cliente(registro);
    }
    registros.clear();
}

cli *liga_em_ordem(const std::vector<cli *> &registros) {
    cli *ini = nullptr;
    // Going backwards, each record links to the one handled just before it: for a, b, c the links
    // are c to null, b to c, a to b. An empty vector gives null.
    for (auto it = registros.rbegin(); it != registros.rend(); ++it) {
        (*it)->prox = ini;
        ini = *it;
    }
    return ini;
}

namespace {

class arquivo_de_imagens {
  public:
    explicit arquivo_de_imagens(const std::string &caminho)
        : caminho_(caminho), f_(std::fopen(caminho.c_str(), "wb")) {
        if (f_ == nullptr) {
            throw std::runtime_error("nao abriu " + caminho);
        }
    }
    ~arquivo_de_imagens() {
        if (f_ != nullptr) {
            std::fclose(f_);
        }
    }
    arquivo_de_imagens(const arquivo_de_imagens &) = delete;
    arquivo_de_imagens &operator=(const arquivo_de_imagens &) = delete;

    void escreve(const cli &registro) {
        unsigned char imagem[tamanho_imagem];
        codifica_imagem(registro, imagem);
        std::fwrite(imagem, 1, sizeof imagem, f_);
    }
    // Write errors surface here, since `escreve` does not look at them. `f_` is cleared first so
    // that the destructor cannot close the file again.
    void fecha() {
        std::FILE *f = f_;
        f_ = nullptr;
        if (std::ferror(f) != 0 || std::fclose(f) != 0) {
            throw std::runtime_error("nao gravou " + caminho_);
        }
    }

  private:
    std::string caminho_;
    std::FILE *f_;
};

} // namespace

void escreve_cadastro(const std::string &caminho, cadastro tipo, std::size_t n,
                      std::uint32_t semente) {
    arquivo_de_imagens arquivo(caminho);
    gera_clientes(tipo, n, semente, [&arquivo](const cli &registro) { arquivo.escreve(registro); });
    // Closed explicitly because the destructor, which covers an exception during generation,
    // reports nothing.
    arquivo.fecha();
}

std::uint32_t semente_de(std::size_t n) {
    return 20240601u + static_cast<std::uint32_t>(n);
}

const std::string &diretorio_de_trabalho() {
    static const diretorio_temporario diretorio;
    return diretorio.caminho;
}

std::string arquivo_de(cadastro tipo, std::size_t n) {
    static std::map<std::pair<cadastro, std::size_t>, std::string> feitos;
    if (auto it = feitos.find({tipo, n}); it != feitos.end()) {
        return it->second;
    }
    const std::string caminho = diretorio_de_trabalho() +
                                (tipo == cadastro::realista ? "/realista_" : "/aleatorio_") +
                                std::to_string(n);
    escreve_cadastro(caminho, tipo, n, semente_de(n));
    // Recorded only after the file is written, so an exception leaves no entry for it.
    return feitos[{tipo, n}] = caminho;
}

std::string arquivo_aleatorio(std::size_t n) {
    return arquivo_de(cadastro::aleatorio, n);
}

bool carrega_por_insercao(const char *caminho, cli *&ini) {
    std::FILE *f = std::fopen(caminho, "rb");
    if (f == nullptr) {
        return false;
    }
    unsigned char lereg[tamanho_imagem];
    bool ok = true;
    // Ends at the first read shorter than an image; leftover bytes are not decoded. If storage
    // runs out, the records already inserted stay in `ini` for the caller to release.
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
