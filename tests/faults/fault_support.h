// What the fault tests share: registers built byte by byte, independently of
// the program's own encoder, and the check that a fault left the register
// whole.
#pragma once

#include "session.h"
#include "steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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

// A client as the file holds it.
struct registro {
    std::int32_t codigo = 0;
    std::string nome;
    std::string cpf;
    double renda = 0;
    std::string dn;
};

// The 72-byte image: texts cut to their field, zero-padded; a text as wide as
// its field is left without terminator.
std::string imagem(const registro &r);
std::string arquivo_de(const std::vector<registro> &registros);

// The order the program keeps: by name with a-z as A-Z, equal names in the
// given order.
std::vector<registro> em_ordem(std::vector<registro> registros);

// `n` clients with varied names (equal and case-variant ones among them).
std::vector<registro> clientes_de_exemplo(std::size_t n, unsigned semente = 1);

// A former register and what a save of it writes: the former holds the
// clients in reverse name order, so that the save gives different bytes.
struct antes_e_depois {
    std::string antigo;
    std::string novo;
};
antes_e_depois desordenado_e_salvo(const std::vector<registro> &registros);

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

// How long a whole save of `r.antigo` takes on a terminal, from its new file
// to its message; fails the test unless the run saved `r.novo`.
std::chrono::milliseconds save_window(const antes_e_depois &r);

// Puts `r.antigo` in `dir`, starts a run on a terminal there, lets it begin
// its save and kills it with SIGKILL `delay` later (no core file). False when
// the save never began.
bool kill_during_save(const std::string &dir, const antes_e_depois &r,
                      std::chrono::microseconds delay);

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

// The state letter of a process in /proc ('T' when stopped), and a wait of
// up to 2 s for it.
char estado_do_processo(pid_t pid);
bool espera_estado(pid_t pid, char estado);

// Starts the program on a terminal as a job-control shell runs it: in a
// process group of its own in the terminal's foreground, its parent in the
// same session waiting for it, so that Ctrl-Z really stops it. Returns the
// program's pid, or -1.
pid_t sob_shell(std::optional<e2e::TerminalSession> &sessao, const std::string &dir);

// Environment entries that load the I/O fault shim (see shim/falha_es.cpp).
std::vector<std::string> ambiente_de_falha(std::string_view operacoes, long na,
                                           std::string_view acao, const std::string &marca);

} // namespace faults
