// The client file "clientes.txt": a plain concatenation of 72-byte record
// images, with no header, count or trailer. The image is packed and
// little-endian whatever the host, so `renda` starts at byte 49:
//
//   offset size field
//        0    4 codigo   two's complement
//        4   30 nome     text ended by a zero byte within the field
//       34   15 CPF      text ended by a zero byte within the field
//       49    8 renda    IEEE 754 binary64
//       57   11 dn       text ended by a zero byte within the field
//       68    4 link slot, zeros; ignored on reading
//
// Bytes after a text's terminator are written as zeros. A text with no zero
// byte within its width is cut at its last byte when read.
#pragma once

#include "client_list.h"

#include <cstddef>

inline constexpr const char *arquivo_clientes = "clientes.txt";

inline constexpr std::size_t tamanho_imagem = 72;
inline constexpr std::size_t posicao_codigo = 0;
inline constexpr std::size_t posicao_nome = 4;
inline constexpr std::size_t posicao_cpf = 34;
inline constexpr std::size_t posicao_renda = 49;
inline constexpr std::size_t posicao_dn = 57;
inline constexpr std::size_t posicao_ligacao = 68;

void codifica_imagem(const cli &registro, unsigned char *imagem);

// The text fields a decoding had to cut because no zero byte ended them
// within their width; or-ed together.
enum campo_cortado : unsigned {
    nenhum_corte = 0,
    nome_cortado = 1u << 0,
    cpf_cortado = 1u << 1,
    dn_cortado = 1u << 2,
};

// Fills every field but `prox`; returns the fields it had to cut.
unsigned decodifica_imagem(const unsigned char *imagem, cli &registro);

enum class resultado_carga { carregado, sem_arquivo, sem_memoria };

// Reads every complete image of the file at `caminho` into the empty list
// `ini`, in name order, equal names in file order: the list that inserting each
// image in turn with `insere_ordenado` would give, in O(n log n). A final
// image shorter than 72 bytes, and everything after a failed read, is dropped.
// On `sem_memoria` the records read so far are in the list. `sem_arquivo`
// when the file cannot be opened or is no regular file.
resultado_carga le_clientes(const char *caminho, cli *&ini);

enum class resultado_gravacao { gravado, erro_abertura, erro_gravacao };

// Replaces the file at `caminho` with the images of the list, in list order,
// so that it holds either its former content or the whole new one.
resultado_gravacao grava_clientes(const char *caminho, const cli *ini);

// Loads "clientes.txt" at start-up, reporting a file that cannot be opened;
// without storage for a record it ends the run through `finalize`.
void carrega_arquivo(cli *&ini);

// Saves the list to "clientes.txt" and reports the outcome on the console.
// True when the file was written.
bool grava_arquivo(cli *ini);
