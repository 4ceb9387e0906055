// The codes and CPFs a new client's row is checked against: the register's,
// then each taken row's in turn. A code held already refuses the row; a CPF
// held already is a warning, and the row is still taken. (An update compares
// them itself, against the register as the sheet leaves it: update.h.)
#pragma once

#include "common/number_table.h"
#include "import/import_report.h"
#include "register/client_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class codigos_e_cpfs {
  public:
    // The codes and the valid CPFs of the list from `cadastro` on. Throws
    // std::bad_alloc.
    explicit codigos_e_cpfs(const cli *cadastro);

    // Start fetching where a code or a CPF goes: the tables of a large
    // register miss the cache on nearly every one, and the row's other
    // checks can run while the slot comes in.
    void antecipa_codigo(std::int32_t codigo) const {
        codigos_.antecipa(static_cast<std::uint32_t>(codigo));
    }
    void antecipa_cpf(std::uint64_t numero) const { cpfs_.antecipa(numero); }

    // True when no client and no earlier row holds `codigo`, which is held
    // from now on; else false, the problem reported.
    bool codigo_inedito(std::int32_t codigo, std::size_t linha, relatorio &r);

    // Holds the CPF whose digits are `numero` (as the row gives it, `texto`),
    // warning when a client or an earlier row held it already.
    void confere_cpf_repetido(std::uint64_t numero, std::string_view texto, std::size_t linha,
                              relatorio &r);

  private:
    tabela_de_numeros<std::uint64_t> codigos_;
    tabela_de_numeros<std::uint64_t> cpfs_;
};
