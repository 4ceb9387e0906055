// Replaces a file's whole content so that, whatever happens on the way (a
// crash, a full disk, a failed write), the file holds either its former
// content or the complete new one.
//
// The protocol, in the manner of a lock file committed by rename:
//   1. `abre_substituicao` follows symbolic links to the file they designate,
//      refuses anything that is not a regular file, checks that an existing
//      file may be read and written, and creates a new file beside it, in the
//      same directory, named "." + name + `marca_temporario` + six random
//      letters or digits, with mode 0600.
//   2. The caller announces the final size with `reserva_substituicao` and
//      writes the new content through `escreve_substituicao`, which asks the
//      disk to start writing every 8 MiB written (sync_file_range), so that
//      the closing flush finds most of the content on its way.
//   3. `conclui_substituicao` gives the new file the former one's owner,
//      group and permission bits (as far as it is allowed to; a file that did
//      not exist stays 0600 whatever the umask), flushes it to
//      the disk (fsync), renames it over the file and fsyncs the directory,
//      so that the rename itself survives a crash.
//   4. On any failure before the rename, `abandona_substituicao` removes the
//      new file; the former one was never touched.
//
// In place: when the directory refuses a new file for permission (EACCES,
// EPERM) but the file itself may be written, the file is rewritten where it
// stands. The space the new content needs is reserved first, without changing
// the file's size, so that a full disk fails the save before any byte has
// changed; then it is written, flushed, cut to its new size and flushed
// again. This path is never atomic: a crash or a failed write part-way leaves
// a file that holds part of each content. Any other failure to create the new
// file (a full disk, too many open files, a name too long) fails the save and
// leaves the file as it was.
//
// A failed fsync is never retried: the data it covered may already be lost.
//
// Errors: every failing step leaves the errno that caused it in
// `substituicao::erro` (0 while nothing failed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// New files are named "." + name + marca_temporario + six random characters.
inline constexpr const char *marca_temporario = ".cad_client-novo.";

struct opcoes_substituicao {
    bool mantem_dono_e_modo = true; // false: the new file is 0600, whatever the umask, and keeps it
    bool permite_no_lugar = true;   // false: never rewrite in place
};

struct substituicao {
    std::string alvo;       // the file replaced, links followed
    std::string temporario; // the new file beside it; empty when rewriting in place
    int fd = -1;            // where the new content goes
    int fd_alvo = -1;       // the existing file, open for reading and writing, or -1
    bool existia = false;
    struct stat original {}; // the existing file as opened, when `existia`
    opcoes_substituicao opcoes;
    bool reservado = false; // in place: the space for the new content is reserved
    off_t escrito = 0;
    off_t enviado = 0; // of `escrito`, what the disk was already asked to write
    int erro = 0;      // errno of the step that failed; 0 while none did
};

enum class resultado_abertura { aberta, recusada };

// Opens the replacement of the file at `caminho`. On `recusada` nothing was
// created and the file is as it was; `s.erro` tells why (ENOENT/ELOOP for a
// chain of links that cannot be followed, EISDIR or EINVAL for a name that is
// no regular file, the errno of the open, stat or create otherwise).
resultado_abertura abre_substituicao(const char *caminho, substituicao &s,
                                     const opcoes_substituicao &opcoes = {});

// True when the content goes into the file itself, not into a new file.
inline bool no_lugar(const substituicao &s) {
    return s.temporario.empty() && s.fd >= 0;
}

// Announces the size the new content will have. Into a new file it only
// checks; in place it reserves the space (fallocate, size unchanged) and is
// required before the first write. False when the space cannot be reserved:
// nothing has changed, the caller abandons the replacement.
bool reserva_substituicao(substituicao &s, off_t tamanho);

// Writes every byte or fails (false). A failure into a new file leaves the
// former file untouched; in place, the file may hold part of the new content
// over the former one. In place before `reserva_substituicao`: EINVAL, and
// nothing is written.
bool escreve_substituicao(substituicao &s, const void *dados, std::size_t tamanho);

// Makes the new content the file's. False when any step failed:
//   - before the rename (fsync, close, rename): the new file is removed and
//     the former file stands whole;
//   - the directory fsync after the rename: the file already holds the new
//     content, but a crash may still bring the former one back;
//   - in place (fdatasync, ftruncate, fsync): the file may hold part of each.
bool conclui_substituicao(substituicao &s);

// Gives up: removes the new file, if any, and closes everything. The former
// file is left as it is.
void abandona_substituicao(substituicao &s);

// Removes, in `diretorio`, the leftovers of replacements of the file `nome`
// that a killed run left: regular files owned by the running user or by the
// owner of the file `nome` there (a save gives its new file that owner before
// the rename), named exactly "." + nome + marca_temporario + six letters or
// digits. Nothing else is touched. Only safe while no other run may be
// replacing that file.
void remove_sobras(const std::string &diretorio, std::string_view nome);

// Opens the regular file at `caminho` with `flags` (O_NONBLOCK, O_CLOEXEC and
// O_NOCTTY added: a FIFO of that name must never make the open wait) and
// fstats it into `visto`. -1 with errno set when it cannot be opened or
// examined, or is no regular file: EISDIR for a directory, EINVAL for anything
// else (a FIFO, a device, a socket).
int abre_arquivo_comum(const char *caminho, int flags, struct stat &visto);

// The path a chain of symbolic links starting at `caminho` ends at, whether
// or not that file exists (a dangling link gives the path it names). False,
// with errno set, when the chain is too long or cannot be read.
bool resolve_ligacoes(const char *caminho, std::string &alvo);

// The directory part of a path ("." when it has none) and its last part.
std::string diretorio_de(const std::string &caminho);
std::string nome_de(const std::string &caminho);
