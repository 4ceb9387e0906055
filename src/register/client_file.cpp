#include "register/client_file.h"

#include "base/little_endian.h"
#include "base/word_bytes.h"
#include "disk/safe_rewrite.h"
#include "register/load_order.h"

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

// Widths are fixed, so the copies compile to a few moves and only the search
// for the terminator is a loop; a million records are encoded per save.
template <std::size_t largura>
[[gnu::always_inline]] inline std::size_t comprimento(const char *texto) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the lowest marked byte of `zeros` is the
        // first zero byte of the word (marks above it may be false).
        const auto zeros = [texto](std::size_t em) {
            return bytes_abaixo(le_palavra(texto + em), 1);
        };
        for (; n + 8 <= largura; n += 8) {
            if (const std::uint64_t z = zeros(n); z != 0) {
                return n + static_cast<std::size_t>(std::countr_zero(z)) / 8;
            }
        }
        // The last bytes as the end of a word that overlaps the previous
        // one, instead of a byte loop: its bytes before `n` are known not to
        // be zero, so its lowest mark is still the first zero.
        if constexpr (largura % 8 != 0 && largura > 8) {
            if (const std::uint64_t z = zeros(largura - 8); z != 0) {
                return largura - 8 + static_cast<std::size_t>(std::countr_zero(z)) / 8;
            }
            return largura;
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
bool tira_texto(char (&texto)[largura], const unsigned char *origem, std::size_t &n) {
    std::memcpy(texto, origem, largura);
    // Measured on the image, not on the copy just stored.
    n = comprimento<largura>(reinterpret_cast<const char *>(origem));
    if (n == largura) {
        texto[largura - 1] = '\0';
        n = largura - 1;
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

// Images gathered in one buffer and written with as few calls as possible.
class escritor_de_imagens {
  public:
    escritor_de_imagens(substituicao &destino, const ao_gravar_bloco *ao_gravar)
        : destino_(destino), ao_gravar_(ao_gravar) {}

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
        gravados_ += usado_ / tamanho_imagem;
        usado_ = 0;
        if (ok && ao_gravar_ != nullptr) {
            (*ao_gravar_)(gravados_);
        }
        return ok;
    }

  private:
    substituicao &destino_;
    const ao_gravar_bloco *ao_gravar_;
    std::size_t gravados_ = 0;
    unsigned char bloco_[tamanho_bloco];
    std::size_t usado_ = 0;
};

} // namespace

bool leitor_de_imagens::recarrega() {
    std::memmove(bloco_, bloco_ + pos_, fim_ - pos_);
    fim_ -= pos_;
    pos_ = 0;
    while (fim_ < tamanho_imagem) {
        const ssize_t n = read(fd_, bloco_ + fim_, sizeof bloco_ - fim_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            erro_ = n < 0 ? errno : 0;
            return false;
        }
        if (resumo_ != nullptr) {
            acrescenta_resumo(*resumo_, bloco_ + fim_, static_cast<std::size_t>(n));
        }
        fim_ += static_cast<std::size_t>(n);
    }
    return true;
}

void codifica_imagem(const cli &registro, unsigned char *imagem) {
    poe_le(imagem + posicao_codigo, static_cast<std::uint32_t>(registro.codigo));
    poe_texto(imagem + posicao_nome, registro.nome);
    poe_texto(imagem + posicao_cpf, registro.CPF);
    poe_le(imagem + posicao_renda, std::bit_cast<std::uint64_t>(registro.renda));
    poe_texto(imagem + posicao_dn, registro.dn);
    std::memset(imagem + posicao_ligacao, 0, tamanho_imagem - posicao_ligacao);
}

unsigned decodifica_imagem(const unsigned char *imagem, cli &registro,
                           comprimentos_texto &comprimentos) {
    registro.codigo = static_cast<std::int32_t>(tira_le<std::uint32_t>(imagem + posicao_codigo));
    unsigned cortes = nenhum_corte;
    if (tira_texto(registro.nome, imagem + posicao_nome, comprimentos.nome)) {
        cortes |= nome_cortado;
    }
    if (tira_texto(registro.CPF, imagem + posicao_cpf, comprimentos.CPF)) {
        cortes |= cpf_cortado;
    }
    registro.renda = std::bit_cast<double>(tira_le<std::uint64_t>(imagem + posicao_renda));
    if (tira_texto(registro.dn, imagem + posicao_dn, comprimentos.dn)) {
        cortes |= dn_cortado;
    }
    return cortes;
}

unsigned decodifica_imagem(const unsigned char *imagem, cli &registro) {
    comprimentos_texto comprimentos;
    return decodifica_imagem(imagem, registro, comprimentos);
}

bool mudanca_recente(const timespec &mudanca, const timespec &agora) {
    constexpr std::int64_t por_segundo = 1000000000;
    std::int64_t margem = std::int64_t{margem_recente} * por_segundo;
    timespec tique{};
    if (mudanca.tv_nsec != 0 && clock_getres(CLOCK_REALTIME_COARSE, &tique) == 0) {
        std::int64_t granularidade = 1;
        for (long resto = mudanca.tv_nsec; resto % 10 == 0; resto /= 10) {
            granularidade *= 10;
        }
        margem = 2 * (std::int64_t{tique.tv_sec} * por_segundo + tique.tv_nsec) + granularidade;
    }
    const auto ns = [](const timespec &t) {
        return std::int64_t{t.tv_sec} * por_segundo + t.tv_nsec;
    };
    return ns(mudanca) >= ns(agora) - margem;
}

namespace {

// Opens the file and records what it is; -1 when it cannot be read.
int abre_para_carga(const char *caminho, estado_carga &estado, resultado_carga &resultado) {
    estado = estado_carga{};
    // Read before the open: a change after it is stamped no earlier, less the
    // margin `mudanca_recente` allows.
    timespec agora{};
    clock_gettime(CLOCK_REALTIME, &agora);
    struct stat st {};
    const int fd = abre_arquivo_comum(caminho, O_RDONLY, st);
    if (fd < 0) {
        estado.erro = errno;
        estado.existia = estado.erro != ENOENT;
        resultado = estado.existia ? resultado_carga::ilegivel : resultado_carga::sem_arquivo;
        return -1;
    }
    estado.existia = true;
    estado.dispositivo = st.st_dev;
    estado.inode = st.st_ino;
    estado.tamanho = st.st_size;
    estado.modificacao = st.st_mtim;
    estado.mudanca = st.st_ctim;
    estado.recente = mudanca_recente(st.st_ctim, agora);
    return fd;
}

// Reads the images into `registros` and their keys; false when storage ran out.
bool le_imagens(leitor_de_imagens &leitor, std::size_t esperados, std::vector<cli *> &registros,
                std::vector<chave> &chaves) {
    try {
        registros.reserve(esperados);
        chaves.reserve(esperados);
        while (const unsigned char *lereg = leitor.proxima()) {
            cli *novo = novo_cliente();
            if (novo == nullptr) {
                return false;
            }
            registros.push_back(novo);
            decodifica_imagem(lereg, *novo);
            chaves.push_back(chave_de(*novo, static_cast<std::uint32_t>(registros.size() - 1)));
        }
    } catch (const std::bad_alloc &) {
        // The vectors' storage ran out: the load ends as when a record's
        // does, with the records read so far. Only bad_alloc can leave the
        // reserves and push_backs: no file holds more images than a vector's
        // max_size, so no length_error.
        return false;
    }
    return true;
}

void libera(std::vector<cli *> &registros) {
    for (cli *registro : registros) {
        libera_cliente(registro);
    }
    registros.clear();
}

} // namespace

resultado_carga le_clientes(const char *caminho, cli *&ini, estado_carga &estado) {
    resultado_carga resultado = resultado_carga::carregado;
    const int fd = abre_para_carga(caminho, estado, resultado);
    if (fd < 0) {
        return resultado;
    }
    std::vector<cli *> registros;
    std::vector<chave> chaves;
    resumo_conteudo resumo;
    auto *leitor = new (std::nothrow) leitor_de_imagens(fd, &resumo);
    const bool memoria =
        leitor != nullptr &&
        le_imagens(*leitor, static_cast<std::size_t>(estado.tamanho) / tamanho_imagem, registros,
                   chaves);
    estado.erro = leitor != nullptr ? leitor->erro() : 0;
    estado.lidos = static_cast<off_t>(resumo.total);
    estado.resumo = valor_resumo(resumo);
    delete leitor;
    close(fd);
    if (!memoria) {
        liga_em_ordem_de_leitura(registros, ini);
        estado.erro = ENOMEM;
        return resultado_carga::sem_memoria;
    }
    if (estado.erro != 0) {
        // A failed read: what was read is not the register, and must never
        // be saved in its place.
        libera(registros);
        return resultado_carga::ilegivel;
    }
    estado.lido_ate_o_fim = true;
    ordena_e_liga(registros, chaves, ini);
    return resultado_carga::carregado;
}

resultado_carga le_clientes(const char *caminho, cli *&ini) {
    estado_carga estado;
    return le_clientes(caminho, ini, estado);
}

namespace {

bool mesmo_instante(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

enum class identidade {
    mesmo,      // the file the load saw, holding the bytes it read
    outro,      // replaced, created, removed or changed by someone else
    sem_leitura // it had to be read again and could not be (`erro`)
};

// A block for reading the file again, its own type so that it comes from the
// same `new (std::nothrow)` as the reader's and the writer's.
struct bloco_de_releitura {
    unsigned char bytes[tamanho_bloco];
};

// Reads the open file again from its start, leaving the offset there for an
// in-place rewrite; `outro` when it holds other bytes than the load read.
// Whole blocks straight into the hash, with no images cut out of them: the
// read and the hash are all it costs.
identidade compara_conteudo(int fd, const estado_carga &carga, int &erro) {
    // lseek to the start of a regular file open for reading should not fail
    // (no bad descriptor, no pipe, no offset out of range); should it, here
    // or after the reading, the file cannot be told to be the one the load
    // saw, and the save is refused as for a failed read.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        erro = errno;
        return identidade::sem_leitura;
    }
    auto *bloco = new (std::nothrow) bloco_de_releitura;
    if (bloco == nullptr) {
        erro = ENOMEM;
        return identidade::sem_leitura;
    }
    resumo_conteudo resumo;
    erro = 0;
    for (;;) {
        const ssize_t n = read(fd, bloco->bytes, sizeof bloco->bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            erro = n < 0 ? errno : 0;
            break;
        }
        acrescenta_resumo(resumo, bloco->bytes, static_cast<std::size_t>(n));
    }
    delete bloco;
    if (erro == 0 && lseek(fd, 0, SEEK_SET) != 0) {
        erro = errno;
    }
    if (erro != 0) {
        return identidade::sem_leitura;
    }
    return static_cast<off_t>(resumo.total) == carga.lidos && valor_resumo(resumo) == carga.resumo
               ? identidade::mesmo
               : identidade::outro;
}

// Whether the file open in `s` is still the one `carga` saw, with the bytes
// it read. Times alone are no proof of a change (a chmod, a link or a touch
// moves them), nor of its absence (a change inside one clock tick, or one
// that sets the modification time back): when they moved, or the load was
// too close to the last change to tell, the content decides.
identidade identifica(const substituicao &s, const estado_carga &carga, int &erro) {
    if (!carga.existia || !s.existia) {
        return carga.existia == s.existia ? identidade::mesmo : identidade::outro;
    }
    const struct stat &st = s.original;
    if (!carga.lido_ate_o_fim || st.st_dev != carga.dispositivo || st.st_ino != carga.inode ||
        st.st_size != carga.lidos) {
        return identidade::outro;
    }
    if (!carga.recente && st.st_size == carga.tamanho &&
        mesmo_instante(st.st_mtim, carga.modificacao) &&
        mesmo_instante(st.st_ctim, carga.mudanca)) {
        return identidade::mesmo;
    }
    return compara_conteudo(no_lugar(s) ? s.fd : s.fd_alvo, carga, erro);
}

off_t tamanho_da_lista(const cli *ini) {
    off_t tamanho = 0;
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        tamanho += static_cast<off_t>(tamanho_imagem);
    }
    return tamanho;
}

resultado_gravacao grava_aberta(substituicao &s, const cli *ini, const ao_gravar_bloco *ao_gravar) {
    auto *escritor = new (std::nothrow) escritor_de_imagens(s, ao_gravar);
    if (escritor == nullptr) {
        s.erro = ENOMEM;
    }
    // Only the in-place rewrite needs the size ahead; a million records are
    // not walked twice for nothing.
    bool ok =
        escritor != nullptr && (!no_lugar(s) || reserva_substituicao(s, tamanho_da_lista(ini)));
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

// Opens the replacement and writes the list; with `carga`, only over the file
// that load saw. `erro` as grava_clientes leaves it.
resultado_gravacao grava(const char *caminho, const cli *ini, const estado_carga *carga, int &erro,
                         const ao_gravar_bloco *ao_gravar = nullptr) {
    substituicao s;
    if (abre_substituicao(caminho, s) != resultado_abertura::aberta) {
        abandona_substituicao(s);
        erro = s.erro;
        return resultado_gravacao::erro_abertura;
    }
    if (carga != nullptr) {
        int erro_leitura = 0;
        const identidade i = identifica(s, *carga, erro_leitura);
        if (i != identidade::mesmo) {
            // Changed, replaced or created by someone else during the run (0),
            // or it could not be read again to tell.
            abandona_substituicao(s);
            erro = i == identidade::outro ? 0 : erro_leitura;
            return resultado_gravacao::erro_gravacao;
        }
    }
    const resultado_gravacao resultado = grava_aberta(s, ini, ao_gravar);
    erro = resultado == resultado_gravacao::gravado ? 0 : s.erro;
    return resultado;
}

} // namespace

resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga,
                                  int &erro) {
    return grava(caminho, ini, &carga, erro);
}

resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga) {
    int erro = 0;
    return grava(caminho, ini, &carga, erro);
}

resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga,
                                  int &erro, const ao_gravar_bloco &ao_gravar) {
    return grava(caminho, ini, &carga, erro, ao_gravar ? &ao_gravar : nullptr);
}

resultado_gravacao grava_clientes(const char *caminho, const cli *ini) {
    int erro = 0;
    return grava(caminho, ini, nullptr, erro);
}
