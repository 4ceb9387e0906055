// What the fault tests share: registers built with the tests' own oracle,
// and the check that a fault left the register whole.
#pragma once

#include "oracle.h"
#include "session.h"
#include "steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <termios.h>
#include <vector>

namespace faults {

// What the program says of its register, before crlf.
inline const std::string sem_arquivo{e2e::no_file_message};
inline const std::string erro_abertura = "\nErro na abertura de clientes.txt! ";
inline const std::string erro_gravacao = "\nErro na gravacao de clientes.txt! ";
inline const std::string &cadastrado = e2e::gravado;

// `n` clients with varied names (equal and case-variant ones among them).
std::vector<oracle::Record> clientes_de_exemplo(std::size_t n, unsigned semente = 1);

// A former register and what a save of it writes: the former holds the
// clients in reverse name order, so that the save gives different bytes.
struct antes_e_depois {
    std::string antigo;
    std::string novo;
};
antes_e_depois desordenado_e_salvo(const std::vector<oracle::Record> &registros);

// What the fault left. `antigo`/`novo` are the two registers allowed.
enum class desfecho { antigo, novo, outro };
desfecho confere_arquivo(const std::string &dir, const std::string &antigo,
                         const std::string &novo);
// Whether two registers are byte for byte the same; on a difference, the
// sizes and the first differing record, never the whole contents.
::testing::AssertionResult mesmos_bytes(const std::string &esperado, const std::string &obtido);

// Names in `dir` that are new files of an unfinished save.
std::vector<std::string> temporarios(const std::string &dir);

// The mode a fresh pseudo-terminal starts in, and whether `m` equals it in
// everything the program may touch.
termios modo_inicial();
bool mesmo_modo(const termios &a, const termios &b);

// Takes a run on a terminal from its menu into its save: returns once the
// save's new file exists in `dir`.
bool comeca_a_gravar(e2e::TerminalSession &s, const std::string &dir);

// A former register of 200000 clients and what its save writes: large
// enough for a save to take a few tens of milliseconds.
const antes_e_depois &registro_grande();

// Options with only the child's preparation, or only extra environment.
e2e::Options preparado(std::function<void()> antes_do_exec);
e2e::Options com_ambiente(std::vector<std::string> ambiente);

// Steps for Options::before_exec.
void sem_core();
void limita(int recurso, rlim_t valor);
// Drops from root to the user nobody; false (and nothing done) if not root.
bool pode_trocar_usuario();
void vira_nobody();
// Gives `path` (and everything directly in it) to the user nobody.
void entrega_a_nobody(const std::string &path);
// Options that run the program as the user nobody, from a copy of it that
// nobody may execute: the build tree may lie where only root can enter.
e2e::Options como_nobody();

// The sanitizer build reserves terabytes of address space and intercepts
// calls itself: the tests that depend on either adapt.
constexpr bool sob_sanitizador() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Environment entries that load the I/O fault shim (see shim/falha_es.cpp).
std::vector<std::string> ambiente_de_falha(std::string_view operacoes, long na,
                                           std::string_view acao, const std::string &marca);

} // namespace faults
