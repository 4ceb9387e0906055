// One run per register: two runs on the same "clientes.txt" would each load
// it, and the one that ends last would silently overwrite what the other
// included and removed.
//
// The register's path is resolved through its symbolic links once, at start
// (a dangling link gives the path it names); the lock is taken on the
// directory that holds the resolved file, and the load and the save then use
// the resolved path. Two runs reaching one file through any chain of links,
// or from its own directory, meet at the same lock. Hard links are not
// covered: two names of one inode in two directories take two locks, and the
// first save splits them into two files.
//
// The lock is an exclusive flock(2) on that directory itself, opened
// read-only, held for the whole run:
//   - no lock file is made, so nothing is left behind, and a directory the
//     operator may not write still gets its lock;
//   - the directory's inode is not touched by the save's rename, so the lock
//     holds through the save (a lock on the file itself would be lost with
//     the inode the rename replaces);
//   - the kernel drops it when the process ends in any way, SIGKILL included,
//     so a crash never leaves a stale lock behind.
#pragma once

#include <string>

enum class resultado_trava {
    obtida,             // this run holds the register until it ends
    em_uso,             // another run holds it
    diretorio_ilegivel, // the directory cannot be opened (no read permission, missing): no lock
    sem_trava,          // the file system cannot lock at all: the run goes on unguarded
};

// What a run shows when another run holds the register (`em_uso`): the
// program on its screen, the importer on standard error after its name.
inline constexpr const char *aviso_em_uso = "ATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA";

// Resolves `caminho` into `arquivo_resolvido` and takes the lock of the
// directory holding it for the rest of the run; the descriptor stays open
// until the process ends. Once it is held, the new files that a run killed
// during its save left beside the resolved file are removed: only regular
// files of the running user with the save's own name shape (see
// `remove_sobras`).
//
// Without a lock:
//   - `diretorio_ilegivel`: the directory cannot be opened for reading (a
//     directory the user may write but not read, one that does not exist, as
//     behind a link into a missing directory; errno tells). No lock can be
//     had on it (flock needs a descriptor opened for reading), and the save
//     could not sync it after the rename either, so the caller ends the run
//     before loading;
//   - `sem_trava`: the file system cannot lock at all (flock fails with
//     ENOLCK or EOPNOTSUPP). The run goes on: the lock then guards nothing
//     (and nothing is removed), and the save's identity check still refuses
//     to overwrite a register another run changed meanwhile.
// A chain of links that cannot be followed leaves `arquivo_resolvido` as
// `caminho`; the load then reports it.
resultado_trava trava_registro(const char *caminho, std::string &arquivo_resolvido);
