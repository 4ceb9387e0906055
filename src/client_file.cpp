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

void poe_texto(unsigned char *destino, const char *texto, std::size_t largura) {
    const std::size_t n = strnlen(texto, largura);
    std::memcpy(destino, texto, n);
    std::memset(destino + n, 0, largura - n);
}

void tira_texto(char *texto, const unsigned char *origem, std::size_t largura) {
    std::memcpy(texto, origem, largura);
    if (std::memchr(texto, 0, largura) == nullptr) {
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

void ordena_e_liga(std::vector<cli *> &registros, std::vector<chave> &chaves, cli *&ini) {
    std::sort(chaves.begin(), chaves.end(), [&registros](const chave &a, const chave &b) {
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
    });
    cli *ultimo = nullptr;
    for (const chave &k : chaves) {
        cli *registro = registros[k.indice];
        registro->prox = nullptr;
        (ultimo ? ultimo->prox : ini) = registro;
        ultimo = registro;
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
        return ok;
    }

  private:
    substituicao &destino_;
    unsigned char bloco_[tamanho_imagem * 1820];
    std::size_t usado_ = 0;
};

} // namespace

void codifica_imagem(const cli &registro, unsigned char *imagem) {
    poe_le(imagem + posicao_codigo, static_cast<std::uint32_t>(registro.codigo), 4);
    poe_texto(imagem + posicao_nome, registro.nome, sizeof registro.nome);
    poe_texto(imagem + posicao_cpf, registro.CPF, sizeof registro.CPF);
    poe_le(imagem + posicao_renda, std::bit_cast<std::uint64_t>(registro.renda), 8);
    poe_texto(imagem + posicao_dn, registro.dn, sizeof registro.dn);
    std::memset(imagem + posicao_ligacao, 0, tamanho_imagem - posicao_ligacao);
}

void decodifica_imagem(const unsigned char *imagem, cli &registro) {
    registro.codigo =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(tira_le(imagem + posicao_codigo, 4)));
    tira_texto(registro.nome, imagem + posicao_nome, sizeof registro.nome);
    tira_texto(registro.CPF, imagem + posicao_cpf, sizeof registro.CPF);
    registro.renda = std::bit_cast<double>(tira_le(imagem + posicao_renda, 8));
    tira_texto(registro.dn, imagem + posicao_dn, sizeof registro.dn);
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
