// The one writer of the commands' standard output: a text written whole, or
// gathered in blocks so that a long listing costs few system calls. A failed
// write leaves its errno for the caller's message.
#pragma once

#include <string>
#include <string_view>

// Writes the whole text to standard output, again after a short write or a
// signal. False on a write error, with its errno left in errno; a write that
// takes nothing at all (write returning 0, which sets no errno) is taken for a
// full device, ENOSPC, as the save takes it.
bool escreve_saida(std::string_view texto);

// Standard output gathered in blocks; after a failed write nothing more is
// written.
struct saida_em_blocos {
    std::string texto; // gathered, not yet written
    bool falhou = false;
    int erro = 0; // errno of the failed write
};

// Writes what was gathered once it fills a block of 64 KiB, or always when
// `tudo`, and empties `texto`. False once a write has failed, with its errno
// in `erro`.
bool descarrega(saida_em_blocos &saida, bool tudo = false);
