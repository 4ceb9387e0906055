// The XML parts of a workbook through expat, with namespaces: an element's
// or an attribute's name reaches a handler as "URI|local", or bare when it
// has no namespace. What keeps hostile XML out is here, once, for every
// part: a part that declares a DOCTYPE or an entity is refused, so no entity
// is ever expanded nor fetched, and parameter entities are never parsed;
// elements nested deeper than max_profundidade are refused as they open (a
// parser's stack grows with the depth); a part inflates within the bounds of
// memory_zip.h; what a handler holds whole is charged to the file's budget
// (file_budget.h) through guarda_texto and guarda_textos. An exception a handler
// throws may not cross expat's C frames: it is kept, the parse stopped, and
// it is thrown again once expat has returned.
#pragma once

#include "workbook/memory_zip.h"

#include <cstring>
#include <exception>
#include <expat.h>
#include <string>
#include <utility>

namespace pasta_de_trabalho {

inline constexpr char separador_ns = '|';

// No workbook part nests anywhere near this deep.
inline constexpr unsigned max_profundidade = 512;

// The local part of a name, without its namespace.
inline const char *nome_local(const char *nome) {
    const char *barra = std::strrchr(nome, separador_ns);
    return barra ? barra + 1 : nome;
}

// Whether the local part of `nome` is `local`, whatever its namespace.
inline bool local_igual(const char *nome, const char *local) {
    return std::strcmp(nome_local(nome), local) == 0;
}

// The value of the attribute `nome` (as expat names it), or null.
inline const char *atributo(const char **atributos, const char *nome) {
    for (; *atributos; atributos += 2)
        if (std::strcmp(atributos[0], nome) == 0)
            return atributos[1];
    return nullptr;
}

// The value of the attribute whose local part is `local`, in any
// namespace, or null.
inline const char *atributo_local(const char **atributos, const char *local) {
    for (; *atributos; atributos += 2)
        if (local_igual(atributos[0], local))
            return atributos[1];
    return nullptr;
}

// What one XML part is read into. A handler stops the parse with `falha`
// (its reason stands, complete) or `encerra` (nothing more is wanted).
struct tratador_xml {
    XML_Parser parser = nullptr;
    std::string erro;
    bool falhou = false;
    bool nomeia_parte = true; // the reason is to be prefixed with the part's name
    bool encerrado = false;
    std::exception_ptr excecao;              // thrown by a handler, to be thrown again
    unsigned profundidade = 0;               // elements open
    orcamento_da_pasta *orcamento = nullptr; // the file's, set by le_xml

    virtual ~tratador_xml() = default;
    virtual void inicio(const char *nome, const char **atributos) = 0;
    virtual void fim(const char *nome) = 0;
    virtual void texto(const char *, int) {}

    void falha(std::string motivo, bool prefixa_parte = true) {
        if (!falhou) {
            falhou = true;
            nomeia_parte = prefixa_parte;
            erro = std::move(motivo);
            XML_StopParser(parser, XML_FALSE);
        }
    }
    // Charges `bytes` of text the handler is about to hold whole (past the
    // row it is on) to the file's budget. False, with the parse failed on
    // the budget's reason, when the file would hold too much.
    bool guarda_texto(std::size_t bytes) {
        std::string motivo;
        if (!orcamento || gasta_bytes(*orcamento, bytes, motivo))
            return true;
        falha(std::move(motivo));
        return false;
    }
    // The same for `n` more separate texts held whole.
    bool guarda_textos(std::uint64_t n) {
        std::string motivo;
        if (!orcamento || gasta_textos(*orcamento, n, motivo))
            return true;
        falha(std::move(motivo));
        return false;
    }
    void encerra() {
        if (!falhou && !encerrado) {
            encerrado = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

// Parses the part `nome` into `t`. False with the reason in `motivo` (the
// part missing, damaged, over a limit, malformed, or failed by `t`); a reason
// of the handler's own about a cell stands as it is, any other one is
// prefixed with the part's name. Throws what `t` threw, and std::bad_alloc.
bool le_xml(arquivo_zip &zip, const std::string &nome, tratador_xml &t, std::string &motivo);

} // namespace pasta_de_trabalho
