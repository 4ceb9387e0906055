// What the companion commands share: opening a register for reading only,
// the reasons of a failure in Portuguese, and a stored text shown safely.
// Their arguments are read, and their messages told, by arguments.h; their
// output is written by standard_output.h; their exit statuses are in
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

// A stored text shown between quotes: control bytes, quotes, backslashes,
// characters that reorder or hide text (U+202E, U+200B: primeira_peca's
// `formato`) and bytes that are not UTF-8 are written as escapes (\x1B),
// so the line stays one line, in its order, and the terminal takes nothing
// in it as a command.
std::string entre_aspas_escapado(std::string_view texto);
