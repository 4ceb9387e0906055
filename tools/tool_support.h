// What the read-only companion commands share: opening a register for
// reading only, the reasons of a failure in Portuguese, and writing their
// output whole.
#pragma once

#include <string>
#include <string_view>

// Exit statuses of every companion command.
inline constexpr int status_ok = 0;
inline constexpr int status_achado = 1; // problems found, or nothing found
inline constexpr int status_erro = 2;   // misuse, or a file that cannot be read

// Why a call failed with `erro`, in Portuguese.
std::string motivo_do_erro(int erro);

// Opens the register at `caminho` for reading only. A FIFO of that name does
// not make the command wait, and anything but a regular file is refused.
// On failure -1, with the reason in `motivo`.
int abre_cadastro_leitura(const char *caminho, std::string &motivo);

// Writes the whole text to standard output; false on a write error.
bool escreve_saida(std::string_view texto);
