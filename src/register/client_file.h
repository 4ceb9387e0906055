// The client file "clientes.txt": a plain concatenation of 72-byte record
// images, with no header, count or trailer. The image is packed and
// little-endian whatever the host, so `renda` starts at byte 49:
//
//   offset size field
//        0    4 codigo   two's complement
//        4   30 nome     text ended by a zero byte within the field
//       34   15 CPF      text ended by a zero byte within the field
//       49    8 renda    IEEE 754 binary64
//       57   11 dn       text ended by a zero byte within the field
//       68    4 link slot, zeros; ignored on reading
//
// Bytes after a text's terminator are written as zeros. A text with no zero
// byte within its width is cut at its last byte when read.
#pragma once

#include "base/content_hash.h"
#include "register/client_list.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <sys/types.h>

inline constexpr const char *arquivo_clientes = "clientes.txt";

inline constexpr std::size_t tamanho_imagem = 72;
// The load reads and the save writes this many whole images at a time
// (about 128 KiB).
inline constexpr std::size_t tamanho_bloco = tamanho_imagem * 1820;

// Each field starts where the one before it ends, as wide as the record's
// own field, so a field made wider or narrower in `cli` moves the ones after
// it and fails the size check below instead of running into its neighbour.
inline constexpr std::size_t posicao_codigo = 0;
inline constexpr std::size_t posicao_nome = posicao_codigo + sizeof(cli::codigo);
inline constexpr std::size_t posicao_cpf = posicao_nome + sizeof(cli::nome);
inline constexpr std::size_t posicao_renda = posicao_cpf + sizeof(cli::CPF);
inline constexpr std::size_t posicao_dn = posicao_renda + sizeof(cli::renda);
inline constexpr std::size_t posicao_ligacao = posicao_dn + sizeof(cli::dn);
inline constexpr std::size_t tamanho_ligacao = 4;
static_assert(posicao_ligacao + tamanho_ligacao == tamanho_imagem,
              "the fields of cli no longer fill the 72-byte record image");

void codifica_imagem(const cli &registro, unsigned char *imagem);

// The text fields a decoding had to cut because no zero byte ended them
// within their width; or-ed together.
enum campo_cortado : unsigned {
    nenhum_corte = 0,
    nome_cortado = 1u << 0,
    cpf_cortado = 1u << 1,
    dn_cortado = 1u << 2,
};

// Fills every field but `prox`; returns the fields it had to cut.
unsigned decodifica_imagem(const unsigned char *imagem, cli &registro);

// The lengths of the text fields just decoded (after any cut), for a caller
// that writes them out and would otherwise measure them again.
struct comprimentos_texto {
    std::size_t nome = 0;
    std::size_t CPF = 0;
    std::size_t dn = 0;
};
unsigned decodifica_imagem(const unsigned char *imagem, cli &registro,
                           comprimentos_texto &comprimentos);

// The images of an open file in order, read in blocks of about 128 KiB; a
// final image shorter than 72 bytes is never returned. With `resumo`, every
// byte read (a short final image too) is fed to it as its block arrives.
class leitor_de_imagens {
  public:
    explicit leitor_de_imagens(int fd, resumo_conteudo *resumo = nullptr)
        : fd_(fd), resumo_(resumo) {}

    // The errno of a failed read, 0 when the end of the file was reached.
    int erro() const { return erro_; }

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
    bool recarrega();

    int fd_;
    resumo_conteudo *resumo_;
    unsigned char bloco_[tamanho_bloco];
    std::size_t pos_ = 0;
    std::size_t fim_ = 0;
    int erro_ = 0;
};

// Seconds from the file's last change (its ctime) to its load under which the
// load is `recente` when the change time is a whole second: a file system
// that keeps times in seconds (or FAT's two) shows no finer instant, and this
// is wider than its granularity and the kernel's clock tick together.
inline constexpr time_t margem_recente = 3;

// Whether a change at `mudanca` (a file's ctime), seen at `agora` (the clock
// read before the file was opened), leaves room for a later change that keeps
// the same time: the file system stamps times from a clock that advances in
// ticks (clock_getres of CLOCK_REALTIME_COARSE; a few milliseconds) and keeps
// them to its own granularity, which the time itself bounds: nanoseconds that
// end in k zeros allow a granularity of 10^k ns, none at all one of seconds.
// True within two ticks and that granularity of `agora`, or ahead of it.
bool mudanca_recente(const timespec &mudanca, const timespec &agora);

// What loading saw of the file, so the save can tell whether it is still the
// same one holding the same bytes.
struct estado_carga {
    bool existia = false; // false only when the file did not exist (ENOENT)
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t tamanho = 0;      // as opened
    timespec modificacao{}; // st_mtim as opened
    timespec mudanca{};     // st_ctim as opened
    // The change time was close enough to the clock (or ahead of it) when
    // the file was opened for a change right after to carry the same times
    // (`mudanca_recente`), so the save compares the content whatever the
    // times say.
    bool recente = false;
    off_t lidos = 0;             // bytes read, a short final image included
    std::uint64_t resumo = 0;    // resumo_de of those bytes
    bool lido_ate_o_fim = false; // every byte read (a short final image still counts)
    int erro =
        0; // errno of a failure to open, stat or read, ENOMEM when storage ran out; 0 if none
};

enum class resultado_carga {
    carregado,   // read to its end; a final image shorter than 72 bytes is dropped
    sem_arquivo, // it does not exist (ENOENT): the first run
    ilegivel,    // it exists but cannot be read whole: not a regular file, or a
                 // failure to open, stat or read it (`estado.erro`)
    sem_memoria, // storage for a record ran out (`estado.erro` is ENOMEM); the
                 // records read so far are in the list
};

// Reads every complete image of the file at `caminho` into the empty list
// `ini`, in name order, equal names in file order: the list that inserting each
// image in turn with `insere_ordenado` would give, in O(n log n). `estado`
// tells what was seen, for the save, and holds the errno of any outcome but
// `carregado` (ENOENT for `sem_arquivo`). On `ilegivel` the list stays empty.
// Nothing is written to the console: the caller reports the outcome.
resultado_carga le_clientes(const char *caminho, cli *&ini, estado_carga &estado);

// As above, for callers that keep no state of the load.
resultado_carga le_clientes(const char *caminho, cli *&ini);

enum class resultado_gravacao { gravado, erro_abertura, erro_gravacao };

// Replaces the file at `caminho` with the images of the list, in list order,
// so that it holds either its former content or the whole new one (but for
// the in-place rewrite, see safe_rewrite.h). `erro_abertura`: it cannot be
// replaced at all (a directory, a file that may not be written, no new file
// can be made beside it), untouched. `erro_gravacao`: the file there is no
// longer the one `carga` saw, is gone, or exists when none did at the load,
// and is left as it is; or a step of the replacement failed, which leaves the
// former file whole, except for a failed directory sync after the rename (the
// new list is there, but a crash may undo it) and the in-place rewrite.
// The file is the one `carga` saw when it has the same device and inode and
// holds the bytes the load read: when its size, modification time and change
// time are the load's (and the load was not `recente`), that is taken as
// read; when its size differs, it holds other bytes; otherwise it is read
// again and compared with the load's `lidos` and `resumo`. So a change of
// mode, owner or links alone, or a `touch`, is no change, and the new file
// takes the mode and owner the file has at the save.
// `erro` is the errno of the step that failed (ENOMEM when no buffer could
// be had, the read's errno when the file could not be read again); 0 when
// the file was written, and on `erro_gravacao` when it was no longer the one
// `carga` saw.
// Nothing is written to the console: the caller reports the outcome.
resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga,
                                  int &erro);
resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga);

// Told, after each block of images is written, how many clients the save
// has written so far: for a caller's progress line. It must not fail.
using ao_gravar_bloco = std::function<void(std::size_t gravados)>;

// As above, telling `ao_gravar` as the save goes.
resultado_gravacao grava_clientes(const char *caminho, const cli *ini, const estado_carga &carga,
                                  int &erro, const ao_gravar_bloco &ao_gravar);

// Replaces whatever is at `caminho`, without that check: for callers that own
// the file outright (a fresh path, tests, benchmarks).
resultado_gravacao grava_clientes(const char *caminho, const cli *ini);
