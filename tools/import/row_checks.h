// The checks of the rows of a file to import: a reader (import_csv.h,
// import_workbook.h) hands over the header and the rows, and each row
// passes the inclusion dialogue's rules (field_rules.h) as a new client of
// the register, or, with an update, goes first to the update (update.h).
// Every problem and warning goes to the report (import_report.h); the rows
// that pass are made into clients, held here until the caller links them.
#pragma once

#include "import/column_map.h"
#include "import/import_report.h"
#include "import/import_rows.h"
#include "import/row_cells.h"
#include "import/uniqueness.h"
#include "import/update.h"
#include "import/update_bridge.h"
#include "register/client_record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class importacao : public destino_da_leitura {
  public:
    // The codes and CPFs of the list from `cadastro` on are taken. With
    // `at`, the rows update the register, which then compares the codes and
    // CPFs instead. Throws std::bad_alloc.
    importacao(const cli *cadastro, relatorio &r, atualizacao *at = nullptr);
    ~importacao() override;
    importacao(const importacao &) = delete;
    importacao &operator=(const importacao &) = delete;

    // Maps the header's columns; false when one is missing or repeated.
    bool cabecalho(std::span<const std::string> campos, std::size_t linha,
                   notacao_da_renda notacao) override;
    // Throws std::bad_alloc.
    void linha(std::span<const valor_lido> campos, std::size_t linha) override;
    void problema_de_leitura(std::size_t linha, std::size_t caractere, std::string motivo) override;
    void aviso_de_leitura(std::size_t linha, std::string motivo) override;
    void nomes_de_celula(nomeador_de_celulas nomeia) override;

    // The new clients, one per row taken, in the order of the rows; owned
    // here until moved out of the vector.
    std::vector<cli *> &novos() { return novos_; }

    // With an update, after the last row: its checks across rows.
    void conclui_atualizacao();

  private:
    bool origem_aceita(const celulas_das_colunas &celula, const campos_lidos &valor,
                       std::size_t linha);
    bool sem_controle(const campos_lidos &valor, std::size_t linha);
    bool confere_campos(const celulas_das_colunas &celula, const campos_lidos &valor,
                        std::size_t linha, cli &novo);
    bool aceita(coluna c, std::size_t linha, std::optional<std::string> &&problema);
    bool aceita_data(std::string_view dn, std::size_t linha, cli &novo);
    void recusa_mes_dia(std::string_view dn, std::size_t linha);
    void guarda(const cli &novo);

    relatorio &r_;
    std::optional<codigos_e_cpfs> unicos_;      // without an update
    std::optional<ponte_da_atualizacao> ponte_; // with one
    mapa_de_colunas mapa_;
    notacao_da_renda notacao_ = notacao_da_renda::ponto;
    bool mes_dia_relatado_ = false; // a date only month/day, the file refused
    std::vector<cli *> novos_;
};
