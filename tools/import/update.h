// The update of a register from an edited sheet (importa_clientes
// --atualizar): the row of a code the register holds changes that client,
// the row of any other code is a new client, and no client is removed.
//
// It works on the row's values as read, whatever the file they came from,
// and on the loaded list; it writes nothing and prints nothing. The caller
// reports the problems and warnings it returns, includes the new clients it
// points out, and saves.
//
// A field counts as changed only when it really differs from the stored one
// (mesmo_texto and the others below), so an export read back changes
// nothing, and only a changed field is validated: an untouched damaged
// record never blocks an update, and a row equal field by field to a client
// of its code (a code of 0 or less, or one several clients hold, included)
// changes nothing and blocks nothing.
//
// A row that carries its base (the workbook export's hidden column,
// common/export_base.h) is compared three ways, field by field: the sheet
// against the base (did the sheet change it?) and the register against the
// base (did the register change since the export?). Changed in the sheet
// only: applied. Changed on both sides to different values: a conflict,
// which refuses the row (so the whole update). A base whose code the
// register no longer holds is a client removed since the export: never
// included again. In a sheet with bases, a row without one is a new client,
// refused when the register holds its code.
#pragma once

#include "common/columns.h"
#include "common/encoding.h"
#include "register/client_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One row of the sheet. `linha` is only handed back in the notes.
struct linha_da_planilha {
    std::int32_t codigo = 0; // already read: a positive code
    std::string_view nome, cpf, renda, dn;
    std::optional<double> valor_da_renda; // the income cell as a number, when it reads as one
    std::size_t linha = 0;
    const cli *base = nullptr;       // the row's fields as exported, when it carries them
    bool planilha_com_bases = false; // the sheet has the base column
};

// A problem (the row is refused) or a warning about one field of a row.
struct nota_da_linha {
    std::size_t linha;
    coluna campo;
    bool aviso;
    std::string motivo;
};

// A stored text against a cell: equal to it, to it with the bytes that are
// not UTF-8 and U+FFFE and U+FFFF written as U+FFFD (as the exporter writes
// it for a sheet), or,
// when the CSV was read in an encoding the operator named (--codificacao),
// to it read in that encoding (as the rows were: an RFC 4180 export holds
// such bytes as stored).
bool mesmo_texto(std::string_view celula, std::string_view guardado,
                 const decodificacao *lida_em = nullptr);

// The same eleven digits in a cell shaped like a CPF (11 or 14 characters),
// or mesmo_texto.
bool mesmo_cpf(std::string_view celula, std::string_view guardado,
               const decodificacao *lida_em = nullptr);

// The same day, month and year (DD?MM?YYYY, any separators), or mesmo_texto.
bool mesma_data(std::string_view celula, std::string_view guardado,
                const decodificacao *lida_em = nullptr);

// The stored income, it rounded to 15 significant digits (a spreadsheet's
// limit) or to cents as a spreadsheet shows it (its shortest decimal form
// rounded half away from zero: 0.125 is 0,13 and 2.675 is 2,68, so 0,12 over
// 0.125 is a change), or a cell holding exactly what the exporter writes for
// it in either dialect (so a damaged income written as "nan" is the same
// income; also the shortest text, which an earlier rfc4180 export wrote
// where today's adds a zero: "1.125").
bool mesma_renda(std::string_view celula, std::optional<double> valor, double guardada);

// The income as a --planilha cell holds it, without the quotes or the guard
// of the CSV around it: 1500,5 for 1500.5.
std::string renda_como_na_planilha(double renda);

// A CPF as --mascara-cpf writes it: some digit hidden behind '*'.
bool cpf_mascarado(std::string_view celula);

class atualizacao {
  public:
    // Indexes the register by code; the rows' texts compare with the stored
    // ones also read in `lida_em`, the CSV's encoding when one was named
    // (mesmo_texto). Throws std::bad_alloc.
    explicit atualizacao(cli *inicio, const decodificacao *lida_em = nullptr);
    ~atualizacao();
    atualizacao(const atualizacao &) = delete;
    atualizacao &operator=(const atualizacao &) = delete;

    // What became of a row.
    enum class desfecho {
        nova,      // a code the register does not hold: the caller includes it as new
        conferida, // a client of the register, changed or not
        recusada,  // a problem was noted
        excluida,  // its client was removed since the export: not included again
    };

    // True when a client holding `codigo` (any code, 0 or less too) equals
    // the row field by field: the row then changes nothing and blocks
    // nothing, whatever is wrong with its code.
    bool intocada(std::int32_t codigo, const linha_da_planilha &l) const;

    // Compares one row with the register and notes what is wrong with it. A
    // masked CPF is refused in any row; otherwise a new client's row is not
    // validated here (the caller does that). Throws std::bad_alloc.
    desfecho examina(const linha_da_planilha &l, std::vector<nota_da_linha> &notas);

    // Whether the row gives a client of its code exactly as stored (the
    // comparisons above, field by field; intocada): such a row changes
    // nothing. Notes nothing.
    bool sem_mudanca(const linha_da_planilha &l) const;

    // After the last row: every row of a code the sheet holds more than once
    // is refused, and a CPF a row gives that another client holds, or an
    // earlier row gives, is warned of.
    void conclui(std::vector<nota_da_linha> &notas);

    // Once no row was refused: writes the changed fields into their clients,
    // moves a client whose name changed to where repeated insertion would put
    // it (after its equals) and links the new clients the caller made, one
    // per `nova` row in the order of the rows; every other client keeps its
    // place. `novos` is emptied: the list owns them. On std::bad_alloc the
    // list may lack some clients and must not be saved.
    void aplica(cli *&inicio, std::vector<cli *> &novos);

    // One line per changed field, "código 12: renda: 1500,00 -> 1750,25",
    // and one per new client, 'código 900: novo: "Zélia Nova"', in the order
    // of the rows: whole-cent incomes with both decimals, any
    // other income exact as a --planilha cell, texts between
    // quotes with control bytes and bytes that are not UTF-8 escaped.
    const std::string &relato() const { return relato_; }
    std::size_t alterados() const { return alteracoes_.size(); }
    std::size_t incluidos() const { return incluidos_; }
    std::size_t excluidos() const { return excluidos_; }
    // True when some row came from a sheet without the base column: the
    // register's changes since its export cannot be told from the sheet's.
    bool sem_bases() const { return sem_bases_; }
    // The sheet's base header (common/export_base.h) records an export of
    // chosen codes: the clients it does not hold were never exported, so
    // they are counted, not named.
    void exportacao_de_escolhidos() { de_escolhidos_ = true; }
    bool de_escolhidos() const { return de_escolhidos_; }
    // The register's clients the sheet holds and does not change.
    std::size_t inalterados() const { return no_cadastro_ - alteracoes_.size() - quantos_fora_; }
    // After conclui: the register's clients whose code no row holds (a row
    // deleted in the sheet, or a client added since the export), which the
    // update keeps as they are; the first nomeados_fora of them, in list
    // order, to be named.
    static constexpr std::size_t nomeados_fora = 10;
    std::size_t fora_da_planilha() const { return quantos_fora_; }
    const std::vector<const cli *> &alguns_fora_da_planilha() const { return fora_; }

  private:
    struct alteracao {
        cli *cliente;
        cli valores; // the new values of the changed fields
        std::array<bool, total_colunas> mudou;
    };
    struct indices;

    using campos = std::array<bool, total_colunas>;

    desfecho sem_cliente(const linha_da_planilha &l);
    bool mesmo_campo(coluna c, const linha_da_planilha &l, const cli &r) const;
    campos difere(const linha_da_planilha &l, const cli &r) const;
    campos tres_vias(const linha_da_planilha &l, const cli &cliente,
                     std::vector<nota_da_linha> &notas) const;
    bool valida(const linha_da_planilha &l, alteracao &a, std::vector<nota_da_linha> &notas);
    void relata(const linha_da_planilha &l, const alteracao &a);
    void compara(const linha_da_planilha &l, cli &cliente, std::vector<nota_da_linha> &notas);
    void confere_cpfs(std::vector<nota_da_linha> &notas);
    void procura_fora_da_planilha();

    // A CPF a row gives a client, and that client (null for a new one).
    struct cpf_da_linha {
        std::uint64_t numero;
        std::size_t linha;
        std::string texto;
        const cli *dono;
    };

    const cli *inicio_;
    const decodificacao *lida_em_;
    std::unique_ptr<indices> indices_;
    std::vector<cpf_da_linha> cpfs_novos_;
    std::vector<alteracao> alteracoes_;
    std::vector<std::pair<std::int32_t, std::size_t>> codigos_da_planilha_; // code, line
    // In the order of the rows: the index of an alteration whose name
    // changed, or cliente_a_incluir for a new client's row.
    static constexpr std::size_t cliente_a_incluir = SIZE_MAX;
    std::vector<std::size_t> a_ligar_;
    std::size_t incluidos_ = 0;
    std::size_t excluidos_ = 0;
    bool sem_bases_ = false;
    bool de_escolhidos_ = false;
    std::size_t no_cadastro_ = 0; // clients in the register as loaded
    std::size_t na_planilha_ = 0; // rows matched with a client of the register
    std::size_t quantos_fora_ = 0;
    std::vector<const cli *> fora_;
    std::string relato_;
};
