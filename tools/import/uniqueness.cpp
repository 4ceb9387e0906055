#include "import/uniqueness.h"

#include "base/utf8.h"
#include "base/validation.h"

#include <string>

codigos_e_cpfs::codigos_e_cpfs(const cli *cadastro) {
    for (const cli *aux = cadastro; aux != nullptr; aux = aux->prox) {
        codigos_.insere(static_cast<std::uint32_t>(aux->codigo));
        if (const auto n = numero_do_cpf(aux->CPF)) {
            cpfs_.insere(*n);
        }
    }
}

bool codigos_e_cpfs::codigo_inedito(std::int32_t codigo, std::size_t linha, relatorio &r) {
    if (!codigos_.insere(static_cast<std::uint32_t>(codigo))) {
        r.problema(linha, col_codigo, "código " + std::to_string(codigo) + " já existe");
        return false;
    }
    return true;
}

void codigos_e_cpfs::confere_cpf_repetido(std::uint64_t numero, std::string_view texto,
                                          std::size_t linha, relatorio &r) {
    if (!cpfs_.insere(numero)) {
        r.aviso(linha, col_cpf, "CPF " + texto_visivel(texto) + " repetido");
    }
}
