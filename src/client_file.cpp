#include "client_file.h"

#include "console/console.h"
#include "driver.h"
#include "load_order.h"
#include "safe_rewrite.h"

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

// True when the text had no terminator within its width and was cut.
template <std::size_t largura>
bool tira_texto(char (&texto)[largura], const unsigned char *origem) {
    std::memcpy(texto, origem, largura);
    if (comprimento<largura>(texto) == largura) {
        texto[largura - 1] = '\0';
        return true;
    }
    return false;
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

unsigned decodifica_imagem(const unsigned char *imagem, cli &registro) {
    registro.codigo =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(tira_le(imagem + posicao_codigo, 4)));
    unsigned cortes = nenhum_corte;
    if (tira_texto(registro.nome, imagem + posicao_nome)) {
        cortes |= nome_cortado;
    }
    if (tira_texto(registro.CPF, imagem + posicao_cpf)) {
        cortes |= cpf_cortado;
    }
    registro.renda = std::bit_cast<double>(tira_le(imagem + posicao_renda, 8));
    if (tira_texto(registro.dn, imagem + posicao_dn)) {
        cortes |= dn_cortado;
    }
    return cortes;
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
