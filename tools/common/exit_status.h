// The exit statuses of the companion commands, as their manual pages give
// them. They differ on purpose between the two kinds of command:
//
//   status  verifica_clientes  busca_clientes    exporta_clientes  importa_clientes
//   0       no problem         a client found    exported          imported
//   1       a problem found    no client found   any failure       any failure
//   2       a misuse, or anything that keeps it  a misuse          a misuse
//           from answering (a register that
//           cannot be read, a write error)
//
// So a register that cannot be read is 2 for the two that only answer a
// question about it, and 1 for the exporter and the importer.
#pragma once

inline constexpr int status_ok = 0;

// verifica_clientes: the register holds at least one problem.
inline constexpr int status_problema = 1;
// busca_clientes: no client matches.
inline constexpr int status_nenhum_achado = 1;
// verifica_clientes and busca_clientes: they could not answer.
inline constexpr int status_erro = 2;

// exporta_clientes and importa_clientes: they could not do what was asked.
inline constexpr int status_falha = 1;

// Every command: the arguments are wrong (the usage text follows the reason).
inline constexpr int status_uso = 2;

// A misuse keeps the read-only commands from answering, like any error.
static_assert(status_uso == status_erro);
