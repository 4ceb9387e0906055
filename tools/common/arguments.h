// How the companion commands read their arguments: a table of each command's
// options, "--help", "--" ending the options, and a misuse told the same way
// by all of them: a line with the reason, then the command's usage text, on
// standard error, and the command's usage status. The rules name the command,
// and every line a command writes on standard error is opened by that name
// (avisa).
//
// A command with a new option adds a row to its table and a case where it
// takes the value; a rule between options ("--xlsx needs -o") is checked once
// le_argumentos is done, and told with relata_erro_de_uso.
#pragma once

#include "common/exit_status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One option of a command, as typed. An argument names an option only whole:
// "--planilha=sim" is no "--planilha".
struct opcao {
    std::string_view nome; // "--planilha", "-o"
    int id = 0;            // what the command's trata_opcao is handed
    // It takes the next argument as its value, whatever that looks like
    // ("-o --help" writes to a file named --help).
    bool com_valor = false;
    bool valor_apos_igual = false;   // with com_valor: "--cpf=VALOR" as well
    const char *sem_valor = nullptr; // its own reason for a missing value
    // When set, giving it a second time is a misuse with this reason.
    const char *so_uma_vez = nullptr;
};

// A misuse, as it is told: "COMANDO: MOTIVO: ARGUMENTO", without
// ": ARGUMENTO" when `argumento` is null, and no line at all when `motivo`
// is (the usage text alone).
struct erro_de_uso {
    const char *motivo = nullptr;
    const char *argumento = nullptr;
};

// How one command reads its arguments and tells a misuse of them.
struct regras_de_argumentos {
    const char *comando = "";       // opens each message: "busca_clientes"
    const char *uso = "";           // the usage text, after the reason of a misuse
    const char *ajuda = "";         // the --help text
    int status_de_uso = status_uso; // of a misuse
    // Of a --help that could not be written: the command's status for a
    // write error.
    int status_ajuda_falhou = status_falha;
    std::span<const opcao> opcoes = {}; // "--help" is every command's, outside the table
    // The first operand ends the options, as "--" does.
    bool operandos_por_ultimo = false;
    // How many operands it takes; one more is a misuse where it stands.
    std::size_t maximo_de_operandos = SIZE_MAX;
    // The reasons of the misuses le_argumentos finds itself; null: the usage
    // text alone. Each is followed by the argument it is about, except
    // opcao_desconhecida when mostra_opcao_desconhecida is false.
    const char *opcao_desconhecida = nullptr;
    bool mostra_opcao_desconhecida = true;
    const char *falta_valor = nullptr; // an option's own sem_valor comes first
    const char *operando_a_mais = nullptr;
};

// What the command makes of one of its options, `id` from the table, with
// its value (null for an option without one): nothing when taken, else the
// misuse it is.
using trata_opcao = std::function<std::optional<erro_de_uso>(int id, const char *valor)>;

// Reads argv[1] to argv[argc - 1] by the rules `r`: each option, in turn, to
// `trata`, and the operands to `operandos`, in order. An argument longer
// than "-" that begins with '-' is an option until "--" (or, with
// operandos_por_ultimo, until the first operand); "--help" there ends the
// reading. The first misuse, in the order of the arguments, ends it too: a
// "--help" after it is not looked at.
// Returns nothing when the command goes on with what `trata` took and the
// operands. Otherwise the status the command ends with, once its text is
// written: status_ok after the help on standard output (status_ajuda_falhou
// when that could not be written), or r.status_de_uso after the misuse, told
// by relata_erro_de_uso; what `trata` took and `operandos` then hold what
// came before the misuse.
std::optional<int> le_argumentos(const regras_de_argumentos &r, int argc, char **argv,
                                 const trata_opcao &trata, std::vector<const char *> &operandos);

// Tells the misuse `e` of the command, then its usage text, on standard
// error. Returns r.status_de_uso.
int relata_erro_de_uso(const regras_de_argumentos &r, const erro_de_uso &e);

// Tells one line on standard error: the command's name from `r`, ": ", the
// text `formato` makes of the arguments that follow (as printf makes it), and
// a newline, in one write when the line fits in 8 KiB (as fprintf would
// write it). Nothing is allocated, so it can tell that memory ran out. A
// failed write is not told: there is nowhere left to tell it.
[[gnu::format(printf, 2, 3)]] void avisa(const regras_de_argumentos &r, const char *formato, ...);
