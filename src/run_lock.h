// One run per register: two runs in the same directory would each load
// "clientes.txt", and the one that ends last would silently overwrite what
// the other included and removed.
//
// The lock is an exclusive flock(2) on the current directory itself, opened
// read-only, held for the whole run:
//   - no lock file is made, so nothing is left behind, and a directory the
//     operator may not write still gets its lock;
//   - the directory's inode is not touched by the save's rename, so the lock
//     holds through the save (a lock on "clientes.txt" itself would be lost
//     with the inode the rename replaces);
//   - the kernel drops it when the process ends in any way, SIGKILL included,
//     so a crash never leaves a stale lock behind.
#pragma once

enum class resultado_trava {
    obtida, // this run holds the register until it ends
    em_uso, // another run holds it
};

// Takes the lock of the register in the current directory for the rest of
// the run; the descriptor stays open until the process ends. Once it is held,
// the new files that a run killed during its save left beside
// "clientes.txt" are removed. A file system that cannot lock at all does not
// stop the run: the lock then guards nothing (and nothing is removed), but
// the register stays usable.
resultado_trava trava_registro();
