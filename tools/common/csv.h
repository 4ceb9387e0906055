// The two CSV dialects the register is exchanged in with spreadsheets, both
// ways:
//   - rfc4180: ',' between fields, CRLF row ends, the income as the shortest
//     text that reads back to the same double; a faithful copy for programs.
//   - planilha: what a pt-BR spreadsheet opens right on a double-click: UTF-8
//     with a byte-order mark, ';' between fields, CRLF, a plain Portuguese
//     header, the income in fixed notation with a decimal comma (still exact)
//     and every cell that a spreadsheet would run as a formula led by one '.
#pragma once

#include "common/columns.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class dialeto_csv { rfc4180, planilha };

// The headers, from the columns' names: "codigo,nome,CPF,renda,dn" and
// "Código;Nome;CPF;Renda;Data de nascimento".
inline constexpr auto texto_do_cabecalho_rfc4180 = junta_nomes<&nomes_da_coluna::campo, ','>();
inline constexpr std::string_view cabecalho_rfc4180{texto_do_cabecalho_rfc4180.data(),
                                                    texto_do_cabecalho_rfc4180.size()};
inline constexpr auto texto_do_cabecalho_planilha = junta_nomes<&nomes_da_coluna::titulo, ';'>();
inline constexpr std::string_view cabecalho_planilha{texto_do_cabecalho_planilha.data(),
                                                     texto_do_cabecalho_planilha.size()};
inline constexpr std::string_view marca_de_ordem = "\xEF\xBB\xBF";

inline char separador_de(dialeto_csv d) {
    return d == dialeto_csv::planilha ? ';' : ',';
}

// Writes one cell at `p` and returns its end: quoted (its quotes doubled)
// when it holds the separator, a quote, CR or LF; in planilha also when it
// holds ',' or tab, so that a text import splitting on ';', ',' and tab at
// once still finds five columns. In planilha, a cell that
// begins with = + - @ tab CR or ' is first led by one ', so that it stays
// text. It needs at most espaco_da_celula(campo.size()) bytes.
constexpr std::size_t espaco_da_celula(std::size_t tamanho) {
    return 2 * tamanho + 3;
}
char *escreve_celula(char *p, std::string_view campo, dialeto_csv d);

// What escreve_celula led with a ' in planilha, without it again: one
// leading ' is taken off when what follows it is what the writer guards (=
// + - @ tab CR or '), so "'=1+1" is "=1+1" and "'Tica" stays "'Tica", as a
// spreadsheet program writes a text cell that begins with an apostrophe.
std::string_view sem_protecao(std::string_view celula);

// The income cell: the shortest text that reads back to the same double,
// in general notation in rfc4180 (with a zero added where it would read as
// a thousands group, como_grupo_de_milhar), in fixed notation with a decimal comma and
// no thousands mark in planilha, quoted there when it has a decimal comma
// ("1500,5"; 1000000 stays 1000000; a negative income is guarded like a
// formula). Returns the end; needs at most espaco_da_renda
// bytes (DBL_MAX has 309 digits; the smallest subnormal, 323 zeros after the
// point).
inline constexpr std::size_t espaco_da_renda = 340;
char *escreve_renda(char *p, double renda, dialeto_csv d);

// Whether an income's text reads both as a decimal fraction and as a
// thousands group: one to three digits, not led by 0, a point and exactly
// three digits ("1.500", "12.125"). Where the point is the decimal mark,
// the importer refuses such a text as ambiguous, and the rfc4180 export
// writes such an income with one more zero ("1.1250"), which reads back the
// same.
bool como_grupo_de_milhar(std::string_view texto);

// An income cell as a number, or none when it is no number in the dialect's
// notation or no finite one. rfc4180: the income prompt's notation (sign,
// digits, point and digits, exponent); planilha: the same with a decimal
// comma, and '.' allowed as a thousands mark between groups of three digits,
// so "1.500,50" is 1500.5, after an optional "R$" and a space or a no-break
// space ("R$ 1.500,00"). Blanks are not taken otherwise.
std::optional<double> renda_da_celula(std::string_view celula, dialeto_csv d);

// Reads CSV records one by one from a text held whole in memory. Rows end
// with LF or CRLF; a quoted field may hold the separator, "" for a quote, and
// line ends; a quote inside an unquoted field is taken as it stands.
class leitor_csv {
  public:
    enum class resultado { registro, fim, malformado };

    leitor_csv(std::string_view texto, char separador) : texto_(texto), separador_(separador) {}

    // The next record's fields. `malformado`: a quoted field with text after
    // its closing quote or with no closing quote; the rest of that row is
    // skipped and the reading may go on.
    resultado proximo(std::vector<std::string> &campos);

    // The line, counted from 1, on which the last record read began.
    std::size_t linha() const { return linha_do_registro_; }

  private:
    bool le_entre_aspas(std::string &campo);
    void pula_linha();
    bool fim_de_campo() const {
        if (pos_ >= texto_.size()) {
            return true;
        }
        const char c = texto_[pos_];
        return c == separador_ || c == '\n' ||
               (c == '\r' && pos_ + 1 < texto_.size() && texto_[pos_ + 1] == '\n');
    }

    std::string_view texto_;
    char separador_;
    std::size_t pos_ = 0;
    std::size_t linha_ = 1;
    std::size_t linha_do_registro_ = 0;
};
