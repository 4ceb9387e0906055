// fases_carga FILE DIR: one load and save of the register FILE, phase by
// phase, each beside the floor it is measured against, in milliseconds:
//
//   read            the read calls of the load      floor: a plain read of the file
//   hash            the hash of the bytes read, which the save compares against
//   decode          decoding, one record each        floor: first touch of as much memory
//   sort            the keys into list order         floor: std::sort of as many integers
//   move            the clients into list order, and the `prox` links
//   encode_write    the images into the new file     floor: write + fsync of the same bytes
//   fsync           the new file to the disk
//   rename_dirsync  permissions, rename, directory fsync
//   release         every record freed
//
// The phases call the library's own steps in the order `le_clientes` and
// `grava_clientes` take them (the block sizes and the early writeback of the
// save included); the whole load and save through those two functions is
// timed too, and the two files must come out byte-identical. Prints lines
// "name milliseconds".
#include "disk/safe_rewrite.h"
#include "register/client_file.h"
#include "register/client_list.h"
#include "register/load_order.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using relogio = std::chrono::steady_clock;

double ms(relogio::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void falha(const char *o_que) {
    std::fprintf(stderr, "fases_carga: %s\n", o_que);
    std::exit(1);
}

struct fases {
    relogio::duration le{}, resumo{}, decodifica{}, ordena{}, move{}, grava{}, fsync{}, conclui{},
        libera{};
};

cli *carrega_por_fases(const char *caminho, fases &f, std::vector<cli *> &registros) {
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        falha("nao abriu o arquivo");
    }
    struct stat st {};
    fstat(fd, &st);
    const auto esperados = static_cast<std::size_t>(st.st_size) / tamanho_imagem;
    std::vector<chave> chaves;
    registros.reserve(esperados);
    chaves.reserve(esperados);
    std::vector<unsigned char> bloco(tamanho_bloco);
    std::size_t cheio = 0;
    resumo_conteudo resumo;
    for (;;) {
        auto t0 = relogio::now();
        const ssize_t n = read(fd, bloco.data() + cheio, bloco.size() - cheio);
        auto t1 = relogio::now();
        f.le += t1 - t0;
        if (n <= 0) {
            break;
        }
        acrescenta_resumo(resumo, bloco.data() + cheio, static_cast<std::size_t>(n));
        const auto t2 = relogio::now();
        f.resumo += t2 - t1;
        t1 = t2;
        cheio += static_cast<std::size_t>(n);
        std::size_t p = 0;
        for (; p + tamanho_imagem <= cheio; p += tamanho_imagem) {
            cli *novo = novo_cliente();
            if (novo == nullptr) {
                falha("sem memoria");
            }
            registros.push_back(novo);
            decodifica_imagem(bloco.data() + p, *novo);
            chaves.push_back(chave_de(*novo, static_cast<std::uint32_t>(registros.size() - 1)));
        }
        std::memmove(bloco.data(), bloco.data() + p, cheio - p);
        cheio -= p;
        f.decodifica += relogio::now() - t1;
    }
    close(fd);
    auto t = relogio::now();
    ordena_chaves(registros, chaves);
    auto t1 = relogio::now();
    cli *ini = nullptr;
    poe_em_ordem_e_liga(registros, chaves, ini);
    auto t2 = relogio::now();
    f.ordena = t1 - t;
    f.move = t2 - t1;
    return ini;
}

void grava_por_fases(const char *caminho, const cli *ini, fases &f) {
    auto t0 = relogio::now();
    substituicao s;
    if (abre_substituicao(caminho, s) != resultado_abertura::aberta) {
        falha("nao abriu a substituicao");
    }
    std::vector<unsigned char> bloco(tamanho_bloco);
    std::size_t usado = 0;
    auto descarrega = [&] {
        // As the save: the write also asks the disk to start every 8 MiB.
        if (!escreve_substituicao(s, bloco.data(), usado)) {
            falha("nao gravou");
        }
        usado = 0;
    };
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        if (usado + tamanho_imagem > bloco.size()) {
            descarrega();
        }
        codifica_imagem(*aux, bloco.data() + usado);
        usado += tamanho_imagem;
    }
    descarrega();
    auto t1 = relogio::now();
    fsync(s.fd);
    auto t2 = relogio::now();
    if (!conclui_substituicao(s)) {
        falha("nao concluiu a substituicao");
    }
    auto t3 = relogio::now();
    f.grava = t1 - t0;
    f.fsync = t2 - t1;
    f.conclui = t3 - t2;
}

std::vector<unsigned char> conteudo(const std::string &caminho) {
    std::vector<unsigned char> dados;
    std::FILE *arquivo = std::fopen(caminho.c_str(), "rb");
    if (arquivo == nullptr) {
        falha("nao leu o arquivo gravado");
    }
    unsigned char bloco[1 << 16];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, arquivo)) > 0;) {
        dados.insert(dados.end(), bloco, bloco + n);
    }
    std::fclose(arquivo);
    return dados;
}

// Floors -----------------------------------------------------------------

double piso_leitura(const char *caminho) {
    std::vector<unsigned char> bloco(tamanho_bloco);
    auto t0 = relogio::now();
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC);
    while (read(fd, bloco.data(), bloco.size()) > 0) {
    }
    close(fd);
    return ms(relogio::now() - t0);
}

// The records' memory: as many bytes as the allocator takes for them.
double piso_primeiro_toque(std::size_t n) {
    const std::size_t tamanho = n * 96;
    auto t0 = relogio::now();
    void *p = mmap(nullptr, tamanho, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        falha("mmap");
    }
    auto *bytes = static_cast<volatile unsigned char *>(p);
    for (std::size_t i = 0; i < tamanho; i += 4096) {
        bytes[i] = 1;
    }
    const double t = ms(relogio::now() - t0);
    munmap(p, tamanho);
    return t;
}

double piso_ordenacao(std::size_t n) {
    std::vector<std::uint32_t> v(n);
    std::mt19937 g(12345);
    for (auto &x : v) {
        x = g();
    }
    auto t0 = relogio::now();
    std::sort(v.begin(), v.end());
    return ms(relogio::now() - t0);
}

double piso_escrita(const std::string &caminho, std::size_t bytes) {
    std::vector<unsigned char> bloco(tamanho_bloco, 0x5a);
    auto t0 = relogio::now();
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (std::size_t feito = 0; feito < bytes;) {
        const std::size_t n = std::min(bloco.size(), bytes - feito);
        if (write(fd, bloco.data(), n) != static_cast<ssize_t>(n)) {
            falha("nao gravou o piso");
        }
        feito += n;
    }
    fsync(fd);
    close(fd);
    const double t = ms(relogio::now() - t0);
    unlink(caminho.c_str());
    return t;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: fases_carga ARQUIVO DIRETORIO\n");
        return 2;
    }
    const std::string dir = argv[2];
    const std::string por_fases = dir + "/por_fases.txt";
    const std::string inteiro = dir + "/inteiro.txt";
    for (const std::string &destino : {por_fases, inteiro}) {
        unlink(destino.c_str());
    }
    sync();

    fases f;
    std::vector<cli *> registros;
    cli *ini = carrega_por_fases(argv[1], f, registros);
    const std::size_t n = registros.size();
    registros = {};
    grava_por_fases(por_fases.c_str(), ini, f);
    auto t = relogio::now();
    desaloca_tudo(ini);
    f.libera = relogio::now() - t;

    std::printf("records %zu\n", n);
    const std::pair<const char *, relogio::duration> linhas[] = {
        {"read", f.le},           {"hash", f.resumo},
        {"decode", f.decodifica}, {"sort", f.ordena},
        {"move", f.move},         {"encode_write", f.grava},
        {"fsync", f.fsync},       {"rename_dirsync", f.conclui},
        {"release", f.libera},
    };
    relogio::duration soma{};
    for (const auto &[nome, d] : linhas) {
        std::printf("%s %.3f\n", nome, ms(d));
        soma += d;
    }
    std::printf("phases_total %.3f\n", ms(soma));

    sync();
    std::printf("floor_read %.3f\n", piso_leitura(argv[1]));
    std::printf("floor_first_touch %.3f\n", piso_primeiro_toque(n));
    std::printf("floor_sort %.3f\n", piso_ordenacao(n));
    sync();
    std::printf("floor_write_fsync %.3f\n", piso_escrita(dir + "/piso.bin", n * tamanho_imagem));

    // The whole, through the library's own load and save.
    sync();
    t = relogio::now();
    cli *lista = nullptr;
    if (le_clientes(argv[1], lista) != resultado_carga::carregado) {
        falha("le_clientes falhou");
    }
    if (grava_clientes(inteiro.c_str(), lista) != resultado_gravacao::gravado) {
        falha("grava_clientes falhou");
    }
    desaloca_tudo(lista);
    std::printf("whole %.3f\n", ms(relogio::now() - t));
    const bool iguais = conteudo(por_fases) == conteudo(inteiro);
    unlink(por_fases.c_str());
    unlink(inteiro.c_str());
    if (!iguais) {
        falha("as fases e o carregamento inteiro gravaram arquivos diferentes");
    }
    return 0;
}
