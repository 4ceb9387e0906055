// What the companion commands share: opening a register for reading only,
// the reasons of a failure in Portuguese, and writing their output whole.
// Their arguments are read by arguments.h, their exit statuses are in
// exit_status.h.
#pragma once

#include "register/client_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

// Why a call failed with `erro`, in Portuguese: each error a file, a pipe or
// a terminal can give has its own text, and any other is "erro N do sistema"
// (never the C library's text, which is in English).
std::string motivo_do_erro(int erro);

// Why the loader could not read the register, from what it saw: a
// directory, anything but a regular file (the loader's EINVAL), or the reason
// of the failed call after `leitura`.
std::string motivo_da_carga(const estado_carga &estado, std::string_view leitura = {});

// A code as the register stores it: the whole text a 32-bit integer of
// decimal digits, with an optional sign ("+-1" and " 7" are no codes). Of
// the code readers, the exact one: converte_inteiro (base/numbers.h) takes
// blanks around the number, codigo_digitado (menu/dialogues.h) reads as
// atol does.
bool converte_codigo_exato(std::string_view texto, std::int32_t &codigo);

// Opens the register at `caminho` for reading only. A FIFO of that name does
// not make the command wait, and anything but a regular file is refused.
// On failure -1, with the reason in `motivo`; on success what fstat saw of it
// goes to `visto`, when given.
int abre_cadastro_leitura(const char *caminho, std::string &motivo, struct stat *visto = nullptr);

// Reads `fd` to its end into `dados`, in as few reads as its size allows.
// False on a read error, with its errno in `erro`.
bool le_arquivo_inteiro(int fd, std::string &dados, int &erro);

// Writes the whole text to standard output; false on a write error.
bool escreve_saida(std::string_view texto);

// Standard output gathered in blocks, so a long listing costs few system
// calls; after a failed write nothing more is written.
struct saida_em_blocos {
    std::string texto; // gathered, not yet written
    bool falhou = false;
    int erro = 0; // errno of the failed write
};

// Writes what was gathered once it fills a block of 64 KiB, or always when
// `tudo`. False once a write has failed.
bool descarrega(saida_em_blocos &saida, bool tudo = false);

// A stored text shown between quotes: control bytes, quotes, backslashes and
// bytes that are not UTF-8 are written as escapes (\x1B), so the line stays
// one line and the terminal takes nothing in it as a command.
std::string entre_aspas_escapado(std::string_view texto);
