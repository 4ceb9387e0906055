// The import's report: the problems and warnings of every row, held until
// the file is read and then printed on standard error in the order of the
// file's lines and, within a line, of the columns, whatever the order the
// checks ran in. A CSV's are placed by line ("lista.csv:7: ..."), a
// workbook's by cell ("clientes.xlsx: Clientes!D7: ...") once the sheet is
// known. Any problem and nothing is saved; a warning leaves the import as it
// goes.
//
// Each kind of problem or warning (tipo_do_motivo) prints its first
// linhas_por_tipo lines in that order, then one line counting the rest: a
// sheet of a million rows, each refused alike, reports in a screenful. Only
// those first lines are held, whatever the number of rows.
#pragma once

#include "import/import_rows.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A value quoted as it stands ("\"12a\""), for a reason in the report.
std::string entre_aspas(std::string_view texto);

// Lines of the report each kind of problem or warning prints at most.
inline constexpr std::size_t linhas_por_tipo = 20;
// Kinds told apart at most; the reasons of any further kind count as one,
// so that values a file chose cannot make the report long.
inline constexpr std::size_t maximo_de_tipos = 64;

// The kind of a reason: its text with each run of digits as one '#' and
// each quoted value as "" (no value of the file is in it), its first 120
// bytes. "código 7 já existe" and "código 9 já existe" are one kind.
// Throws std::bad_alloc.
std::string tipo_do_motivo(std::string_view motivo);

class relatorio {
  public:
    // A column number for what is about the whole row, before its fields.
    // Numbers from total_colunas on are the header's cells (total_colunas +
    // its position), then the columns it lacks.
    static constexpr int da_linha = -1;

    // `arquivo`, the file as the operator named it, begins every line.
    explicit relatorio(const char *arquivo) : arquivo_(arquivo) {}

    // A problem at a line (from 1; 0 is the whole file) and column (coluna).
    void problema(std::size_t linha, int coluna, std::string motivo);
    void aviso(std::size_t linha, int coluna, std::string motivo);

    // A problem at a character of a line (from 1): "lista.csv:3:12: ...".
    void problema_no_caractere(std::size_t linha, std::size_t caractere, std::string motivo);

    // From now on the places are a workbook's cells, named by `nomeia` from
    // the row and the column (0 is A) of the sheet.
    void nomeia_celulas(nomeador_de_celulas nomeia) { nomeia_ = std::move(nomeia); }

    // Where the header put each of the register's columns, for naming cells.
    void colunas(const std::array<int, total_colunas> &posicao, std::size_t linha_do_cabecalho) {
        posicao_ = posicao;
        linha_do_cabecalho_ = linha_do_cabecalho;
    }

    std::size_t problemas() const { return problemas_; }

    // Writes what was gathered, in order, on standard error, and forgets it:
    // of each kind its first linhas_por_tipo lines, the last of them
    // followed by the count of the others.
    void imprime();

  private:
    struct item {
        std::size_t linha;
        int coluna;
        std::size_t caractere;
        bool aviso;
        std::string motivo;
        std::size_t ordem; // of arrival, for lines of one place
        std::size_t tipo;  // index in tipos_
    };
    // The first lines of one kind, by place (a heap, the last on top), and
    // how many lines it had in all.
    struct tipo {
        std::vector<item> primeiros;
        std::size_t total = 0;
        bool outros = false; // the kinds past maximo_de_tipos
    };

    void guarda(item i);
    std::size_t tipo_de(const item &i);
    std::string lugar(const item &i) const;
    // The line counting the kind's lines past its first ones.
    std::string resto(const tipo &t, bool aviso) const;

    const char *arquivo_;
    std::vector<tipo> tipos_;
    std::unordered_map<std::string, std::size_t> por_chave_;
    std::size_t chegados_ = 0;
    std::size_t problemas_ = 0;
    nomeador_de_celulas nomeia_;
    std::array<int, total_colunas> posicao_{};
    std::size_t linha_do_cabecalho_ = 0;
};
