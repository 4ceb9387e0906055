// Replaces a file's whole content so that, whatever happens on the way (a
// crash, a full disk, a failed write), the file holds either its former
// content or the complete new one.
//
// The protocol, in the manner of a lock file committed by rename:
//   1. `abre_substituicao` follows symbolic links to the file they designate,
//      refuses anything that is not a regular file, checks that an existing
//      file may be read and written (one that cannot be read was never
//      loaded, so replacing it would lose its content), and creates a new
//      file beside it, in the same directory, with mode 0600.
//   2. The caller writes the new content through `escreve_substituicao`.
//   3. `conclui_substituicao` flushes it to the disk (fsync), gives it the
//      former file's permission bits and owner, renames it over the file and
//      fsyncs the directory, so the rename itself survives a crash.
//   4. On any failure, `abandona_substituicao` removes the new file; the
//      former one was never touched.
// When the directory refuses a new file but the file itself may be written,
// the file is rewritten in place: the one case where a failure mid-way can
// leave it damaged. A failed fsync is never retried: the data it covered may
// already be lost.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

struct substituicao {
    std::string destino;    // the file replaced, links followed
    std::string temporario; // the new file beside it; empty when rewriting in place
    int fd = -1;            // where the new content goes
    int fd_destino = -1;    // the existing file, open for reading and writing, or -1
    bool existia = false;
    mode_t modo = 0600;
    uid_t dono = 0;
    gid_t grupo = 0;
    off_t escrito = 0;
};

enum class resultado_abertura { aberta, recusada };

resultado_abertura abre_substituicao(const char *caminho, substituicao &s);

// Writes every byte or fails (false).
bool escreve_substituicao(substituicao &s, const void *dados, std::size_t tamanho);

// Makes the new content the file's. False when any step failed; then the new
// file has been removed and, unless rewritten in place, the former one stands.
bool conclui_substituicao(substituicao &s);

// Gives up: removes the new file and closes everything.
void abandona_substituicao(substituicao &s);
