// Between the importer's rows and the update (update.h), for --atualizar:
// each row goes to the update first, which changes the client of its code
// or tells that the code is new; what the update notes goes to the report.
#pragma once

#include "import/import_report.h"
#include "import/import_rows.h"
#include "import/row_cells.h"
#include "import/update.h"

#include <cstddef>
#include <string_view>
#include <vector>

class ponte_da_atualizacao {
  public:
    ponte_da_atualizacao(atualizacao &at, relatorio &r) : at_(at), r_(r) {}

    // True when the row is a new client's, to be checked and included as
    // without --atualizar; the row of a client of the register is done with
    // here, its problems reported. Throws std::bad_alloc.
    // `celula_da_base` is the row's base cell, null when the sheet has no
    // base column.
    bool linha_nova(const valor_lido &celula_do_codigo, const campos_lidos &valor,
                    const valor_lido *celula_da_base, std::size_t linha);

    // Whether the last row handed to linha_nova changed its client's date
    // to one that reads only as month/day (data_mes_dia): the date's own
    // problem is not reported, the caller refusing the file for it.
    bool recusou_data_mes_dia() const { return data_mes_dia_; }

    // Whether the row gives a client of the register exactly as stored (its
    // code read without a word: the row's checks say it).
    bool igual_ao_cliente(const valor_lido &celula_do_codigo, const campos_lidos &valor) const;

    // The sheet's base header records an export of chosen codes.
    void exportacao_de_escolhidos() { at_.exportacao_de_escolhidos(); }

    // After the last row: what the update finds across rows (a code in two
    // rows, a CPF another client holds), reported.
    void conclui();

  private:
    // The row's refusal of its income, given the reading's reason `motivo`.
    void explica_renda(std::string_view texto, std::string_view motivo);
    // Takes the row's problem of its date out of the notes; true when there
    // was one (the date changed and was refused).
    bool tira_problema_da_data();
    void relata_notas();
    bool le_base(const valor_lido *celula, std::size_t linha, const cli *&base);

    atualizacao &at_;
    relatorio &r_;
    std::vector<nota_da_linha> notas_;
    bool data_mes_dia_ = false;
    cli base_{}; // the row's base, read
};
