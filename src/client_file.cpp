#include "client_file.h"

#include "console/console.h"
#include "driver.h"
#include "safe_rewrite.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void poe_le(unsigned char *destino, std::uint64_t valor, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        destino[i] = static_cast<unsigned char>(valor >> (8 * i));
    }
}

std::uint64_t tira_le(const unsigned char *origem, int bytes) {
    std::uint64_t valor = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        valor = (valor << 8) | origem[i];
    }
    return valor;
}

// Widths are fixed, so the copies compile to a few moves and only the search
// for the terminator is a loop; a million records are encoded per save.
template <std::size_t largura> std::size_t comprimento(const char *texto) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the lowest marked byte of `zeros` is the
        // first zero byte of the word (marks above it may be false).
        for (; n + 8 <= largura; n += 8) {
            std::uint64_t palavra;
            std::memcpy(&palavra, texto + n, 8);
            const std::uint64_t zeros =
                (palavra - 0x0101010101010101u) & ~palavra & 0x8080808080808080u;
            if (zeros != 0) {
                return n + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            }
        }
    }
    while (n < largura && texto[n] != '\0') {
        ++n;
    }
    return n;
}

template <std::size_t largura>
void poe_texto(unsigned char *destino, const char (&texto)[largura]) {
    std::memcpy(destino, texto, largura);
    const std::size_t n = comprimento<largura>(texto);
    std::memset(destino + n, 0, largura - n);
}

template <std::size_t largura>
void tira_texto(char (&texto)[largura], const unsigned char *origem) {
    std::memcpy(texto, origem, largura);
    if (comprimento<largura>(texto) == largura) {
        texto[largura - 1] = '\0';
    }
}

// Sort key of a record: the first eight bytes of its name as the name
// comparison sees them, big-endian, so that most comparisons while loading
// touch only this array and not the records.
struct chave {
    std::uint32_t alta;
    std::uint32_t baixa;
    std::uint32_t indice; // position in the file: equal names keep file order
};

unsigned char maiuscula(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
}

chave chave_de(const cli &registro, std::uint32_t indice) {
    std::uint64_t prefixo = 0;
    bool terminou = false;
    for (int i = 0; i < 8; ++i) {
        terminou = terminou || registro.nome[i] == '\0';
        prefixo = (prefixo << 8) | (terminou ? 0 : maiuscula(registro.nome[i]));
    }
    return {static_cast<std::uint32_t>(prefixo >> 32), static_cast<std::uint32_t>(prefixo), indice};
}

// Three arrays of n positions over the n keys' own storage (12 bytes each),
// once the sort is done with them: `origem[j]`, the file position of the j-th
// client in name order; `onde[c]`, the record that holds client c now;
// `quem[r]`, the client that record r holds now.
class posicoes {
  public:
    explicit posicoes(std::vector<chave> &chaves)
        : base_(reinterpret_cast<unsigned char *>(chaves.data())), n_(chaves.size()) {
        // Entry j goes to bytes 4j to 4j+3, never past entry j, which is read
        // first; the other two arrays take the bytes freed after that.
        for (std::size_t j = 0; j < n_; ++j) {
            poe(0, j, chaves[j].indice);
        }
        for (std::size_t j = 0; j < n_; ++j) {
            poe(1, j, static_cast<std::uint32_t>(j));
            poe(2, j, static_cast<std::uint32_t>(j));
        }
    }
    std::size_t tamanho() const { return n_; }
    std::uint32_t origem(std::size_t j) const { return de(0, j); }
    std::uint32_t onde(std::size_t c) const { return de(1, c); }
    std::uint32_t quem(std::size_t r) const { return de(2, r); }
    void poe_onde(std::size_t c, std::uint32_t r) { poe(1, c, r); }
    void poe_quem(std::size_t r, std::uint32_t c) { poe(2, r, c); }
    const void *endereco_onde(std::size_t c) const { return base_ + 4 * (n_ + c); }

  private:
    std::uint32_t de(std::size_t tabela, std::size_t i) const {
        std::uint32_t v;
        std::memcpy(&v, base_ + 4 * (tabela * n_ + i), 4);
        return v;
    }
    void poe(std::size_t tabela, std::size_t i, std::uint32_t v) {
        std::memcpy(base_ + 4 * (tabela * n_ + i), &v, 4);
    }

    unsigned char *base_;
    std::size_t n_;
};

// Moves the clients between the records so that the j-th record allocated
// holds the j-th client in name order (`chaves` sorted). Consecutive
// allocations lie side by side, so every later walk of the list (saving, the
// report, the release) reads memory in order instead of jumping across it: on
// a million records the jumps cost more than the whole sort.
//
// Record j takes its client by a swap with the record that holds it now, so
// each step's reads depend on the order alone, not on the step before, and the
// reads of the steps ahead are started early. (Following the permutation's
// cycles moves each client once, but every step then waits for the previous
// one's read from memory.) `chaves` is spent.
void poe_em_ordem_de_alocacao(std::vector<cli *> &registros, std::vector<chave> &chaves) {
    posicoes p(chaves);
    constexpr std::size_t adiante_onde = 32;
    constexpr std::size_t adiante_ponteiro = 16;
    constexpr std::size_t adiante_registro = 8;
    const std::size_t n = p.tamanho();
    for (std::size_t j = 0; j < n; ++j) {
        if (j + adiante_onde < n) {
            __builtin_prefetch(p.endereco_onde(p.origem(j + adiante_onde)));
        }
        if (j + adiante_ponteiro < n) {
            __builtin_prefetch(&registros[p.onde(p.origem(j + adiante_ponteiro))]);
        }
        if (j + adiante_registro < n) {
            const auto *r =
                reinterpret_cast<const char *>(registros[p.onde(p.origem(j + adiante_registro))]);
            __builtin_prefetch(r, 1);
            __builtin_prefetch(r + sizeof(cli) - 1, 1);
        }
        const std::uint32_t cliente = p.origem(j);
        const std::uint32_t r = p.onde(cliente);
        if (r == j) {
            continue;
        }
        const std::uint32_t deslocado = p.quem(j);
        std::swap(*registros[j], *registros[r]);
        p.poe_onde(deslocado, r);
        p.poe_quem(r, deslocado);
        p.poe_onde(cliente, static_cast<std::uint32_t>(j));
        p.poe_quem(j, cliente);
    }
}

// The order of the list: the name comparison, then the file position. The
// prefixes decide nearly always; only names that agree in their first eight
// bytes look at the records.
struct ordem_da_lista {
    const std::vector<cli *> &registros;
    bool operator()(const chave &a, const chave &b) const {
        if (a.alta != b.alta) {
            return a.alta < b.alta;
        }
        if (a.baixa != b.baixa) {
            return a.baixa < b.baixa;
        }
        // Same first eight bytes: a name shorter than eight ended in them.
        if ((a.baixa & 0xFF) != 0) {
            const int c = stricmp(registros[a.indice]->nome + 8, registros[b.indice]->nome + 8);
            if (c != 0) {
                return c < 0;
            }
        }
        return a.indice < b.indice;
    }
};

unsigned byte_do_prefixo(const chave &k, int byte) {
    const std::uint32_t metade = byte < 4 ? k.alta : k.baixa;
    return (metade >> (24 - 8 * (byte % 4))) & 0xFF;
}

// Sorts keys whose prefixes agree before `byte`: one byte of the prefix at a
// time, each run split in place into 256 runs (the keys are swapped straight
// into their run), until a run is small enough to fit in the cache, where the
// full comparison takes over. The result is that of one sort by
// `ordem_da_lista`, which orders any two keys; the split only saves most of
// the comparisons and cache misses of sorting a million keys at once.
void ordena_por_prefixo(chave *inicio, chave *fim, int byte, const ordem_da_lista &menor) {
    constexpr std::ptrdiff_t pequeno = 256;
    if (fim - inicio <= pequeno || byte == 8) {
        std::sort(inicio, fim, menor);
        return;
    }
    std::size_t comeco[257] = {};
    for (const chave *k = inicio; k != fim; ++k) {
        ++comeco[byte_do_prefixo(*k, byte) + 1];
    }
    for (int b = 0; b < 256; ++b) {
        comeco[b + 1] += comeco[b];
    }
    std::size_t livre[256];
    std::copy(comeco, comeco + 256, livre);
    for (unsigned b = 0; b < 256; ++b) {
        while (livre[b] < comeco[b + 1]) {
            chave k = inicio[livre[b]];
            for (unsigned d = byte_do_prefixo(k, byte); d != b; d = byte_do_prefixo(k, byte)) {
                std::swap(k, inicio[livre[d]++]);
            }
            inicio[livre[b]++] = k;
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (comeco[b + 1] - comeco[b] > 1) {
            ordena_por_prefixo(inicio + comeco[b], inicio + comeco[b + 1], byte + 1, menor);
        }
    }
}

void ordena_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini) {
    ordena_por_prefixo(chaves.data(), chaves.data() + chaves.size(), 0, ordem_da_lista{registros});
    poe_em_ordem_de_alocacao(registros, chaves);
    for (std::size_t i = 0; i + 1 < registros.size(); ++i) {
        registros[i]->prox = registros[i + 1];
    }
    if (!registros.empty()) {
        registros.back()->prox = nullptr;
        ini = registros.front();
    }
}

// Links records read before storage ran out, in file order: the list is only
// released after that.
void liga_em_ordem_de_leitura(const std::vector<cli *> &registros, cli *&ini) {
    for (auto it = registros.rbegin(); it != registros.rend(); ++it) {
        (*it)->prox = ini;
        ini = *it;
    }
}

class leitor_de_imagens {
  public:
    explicit leitor_de_imagens(int fd) : fd_(fd) {}

    // The next complete image, or null at the end of the file or after a
    // failed read.
    const unsigned char *proxima() {
        if (fim_ - pos_ < tamanho_imagem && !recarrega()) {
            return nullptr;
        }
        const unsigned char *imagem = bloco_ + pos_;
        pos_ += tamanho_imagem;
        return imagem;
    }

  private:
    bool recarrega() {
        std::memmove(bloco_, bloco_ + pos_, fim_ - pos_);
        fim_ -= pos_;
        pos_ = 0;
        while (fim_ < tamanho_imagem) {
            const ssize_t n = read(fd_, bloco_ + fim_, sizeof bloco_ - fim_);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            fim_ += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    unsigned char bloco_[tamanho_imagem * 1820]; // about 128 KiB
    std::size_t pos_ = 0;
    std::size_t fim_ = 0;
};

// Images gathered in one buffer and written with as few calls as possible.
class escritor_de_imagens {
  public:
    explicit escritor_de_imagens(substituicao &destino) : destino_(destino) {}

    bool escreve(const cli &registro) {
        if (usado_ + tamanho_imagem > sizeof bloco_ && !descarrega()) {
            return false;
        }
        codifica_imagem(registro, bloco_ + usado_);
        usado_ += tamanho_imagem;
        return true;
    }

    bool descarrega() {
        const bool ok = escreve_substituicao(destino_, bloco_, usado_);
        usado_ = 0;
        if (ok && destino_.escrito - enviado_ >= envio_antecipado) {
            // Starts the disk writing what is already written, so that the
            // closing fsync finds most of the file on its way.
            sync_file_range(destino_.fd, enviado_, destino_.escrito - enviado_,
                            SYNC_FILE_RANGE_WRITE);
            enviado_ = destino_.escrito;
        }
        return ok;
    }

  private:
    static constexpr off_t envio_antecipado = 8 << 20;
    substituicao &destino_;
    unsigned char bloco_[tamanho_imagem * 1820];
    std::size_t usado_ = 0;
    off_t enviado_ = 0;
};

} // namespace

void codifica_imagem(const cli &registro, unsigned char *imagem) {
    poe_le(imagem + posicao_codigo, static_cast<std::uint32_t>(registro.codigo), 4);
    poe_texto(imagem + posicao_nome, registro.nome);
    poe_texto(imagem + posicao_cpf, registro.CPF);
    poe_le(imagem + posicao_renda, std::bit_cast<std::uint64_t>(registro.renda), 8);
    poe_texto(imagem + posicao_dn, registro.dn);
    std::memset(imagem + posicao_ligacao, 0, tamanho_imagem - posicao_ligacao);
}

void decodifica_imagem(const unsigned char *imagem, cli &registro) {
    registro.codigo =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(tira_le(imagem + posicao_codigo, 4)));
    tira_texto(registro.nome, imagem + posicao_nome);
    tira_texto(registro.CPF, imagem + posicao_cpf);
    registro.renda = std::bit_cast<double>(tira_le(imagem + posicao_renda, 8));
    tira_texto(registro.dn, imagem + posicao_dn);
}

resultado_carga le_clientes(const char *caminho, cli *&ini) {
    // O_NONBLOCK: a FIFO of that name must not make the start wait.
    const int fd = open(caminho, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return resultado_carga::sem_arquivo;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return resultado_carga::sem_arquivo;
    }
    std::vector<cli *> registros;
    std::vector<chave> chaves;
    auto *leitor = new (std::nothrow) leitor_de_imagens(fd);
    bool faltou_memoria = leitor == nullptr;
    try {
        const auto esperados = static_cast<std::size_t>(st.st_size) / tamanho_imagem;
        registros.reserve(esperados);
        chaves.reserve(esperados);
        while (const unsigned char *lereg = leitor ? leitor->proxima() : nullptr) {
            cli *novo = novo_cliente();
            if (novo == nullptr) {
                faltou_memoria = true;
                break;
            }
            registros.push_back(novo);
            decodifica_imagem(lereg, *novo);
            chaves.push_back(chave_de(*novo, static_cast<std::uint32_t>(registros.size() - 1)));
        }
    } catch (const std::bad_alloc &) {
        faltou_memoria = true;
    }
    delete leitor;
    close(fd);
    if (faltou_memoria) {
        liga_em_ordem_de_leitura(registros, ini);
        return resultado_carga::sem_memoria;
    }
    ordena_e_liga(registros, chaves, ini);
    return resultado_carga::carregado;
}

resultado_gravacao grava_clientes(const char *caminho, const cli *ini) {
    substituicao s;
    if (abre_substituicao(caminho, s) != resultado_abertura::aberta) {
        abandona_substituicao(s);
        return resultado_gravacao::erro_abertura;
    }
    auto *escritor = new (std::nothrow) escritor_de_imagens(s);
    bool ok = escritor != nullptr;
    for (const cli *aux = ini; ok && aux != nullptr; aux = aux->prox) {
        ok = escritor->escreve(*aux);
    }
    ok = ok && escritor->descarrega();
    delete escritor;
    if (!ok) {
        abandona_substituicao(s);
        return resultado_gravacao::erro_gravacao;
    }
    return conclui_substituicao(s) ? resultado_gravacao::gravado
                                   : resultado_gravacao::erro_gravacao;
}

void carrega_arquivo(cli *&ini) {
    switch (le_clientes(arquivo_clientes, ini)) {
    case resultado_carga::carregado:
        break;
    case resultado_carga::sem_arquivo:
        console::escreve("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO");
        console::getch();
        break;
    case resultado_carga::sem_memoria:
        console::escreve("\nErro na alocacao de memoria\n");
        finalize(ini);
    }
}

bool grava_arquivo(cli *ini) {
    switch (grava_clientes(arquivo_clientes, ini)) {
    case resultado_gravacao::gravado:
        console::escreve("\n\nArquivo cadastrado");
        return true;
    case resultado_gravacao::erro_abertura:
        console::escreve("\nErro na abertura de clientes.txt! ");
        return false;
    case resultado_gravacao::erro_gravacao:
        console::escreve("\nErro na gravacao de clientes.txt! ");
        return false;
    }
    return false;
}
