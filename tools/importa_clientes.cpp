// importa_clientes: adds the clients of a CSV file (either dialect the
// exporter writes, or what a spreadsheet saves) or of a workbook (.xlsx,
// .ods) to the register "clientes.txt" of the current directory. The readers
// (import/import_csv.h, import/import_workbook.h) turn the file into rows
// of typed cells; this file takes the lock, loads, checks each row and saves.
//
// It is a run on the register like cad_client: it takes the same lock, loads
// with the same loader and saves with the same safe save. Every row passes the
// inclusion dialogue's rules through the same validation functions; any
// problem in any row and nothing is written.
#include "base/utf8.h"
#include "base/validation.h"
#include "common/arguments.h"
#include "common/exit_status.h"
#include "common/export_base.h"
#include "common/tool_support.h"
#include "disk/run_lock.h"
#include "disk/safe_rewrite.h"
#include "import/import_csv.h"
#include "import/import_progress.h"
#include "import/update.h"
#include "register/client_file.h"
#include "workbook/workbook_format.h"
#if defined(CAD_CLIENT_COM_PLANILHAS)
#include "import/import_workbook.h"
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: importa_clientes [--simular] [--atualizar] ARQUIVO  (importa_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: importa_clientes [--simular] [--atualizar] ARQUIVO\n"
    "Inclui no cadastro \"clientes.txt\" do diretório atual os clientes de\n"
    "ARQUIVO, cada um no seu lugar pelo nome, como a inclusão do cad_client.\n"
    "ARQUIVO é uma pasta de trabalho .xlsx ou .ods, ou um CSV (do exporta_clientes,\n"
    "com ou sem --planilha, ou de uma planilha), reconhecido pelo conteúdo, não\n"
    "pelo nome. As colunas são achadas pelo nome no cabeçalho: codigo, nome, CPF,\n"
    "renda e dn ou data de nascimento, sem distinguir maiúsculas nem acentos; numa\n"
    "pasta, vale a primeira planilha cuja primeira linha tem o cabeçalho.\n"
    "\n"
    "No CSV, o cabeçalho decide antes de qualquer linha: o separador é o que o\n"
    "divide em nomes de colunas (\";\", \",\" ou tabulação); com \";\" ou com o\n"
    "cabeçalho do --planilha (Código;Nome;CPF;Renda;Data de nascimento), a renda\n"
    "tem vírgula decimal (1.500,50 ou R$ 1.500,50), senão ponto decimal (1500.50).\n"
    "O arquivo é UTF-8 ou, sem nenhum caractere em UTF-8, Windows-1252; um\n"
    "arquivo que mistura os dois é recusado. A data é DD/MM/AAAA, com quatro\n"
    "dígitos no ano.\n"
    "\n"
    "Cada linha passa pelas regras da inclusão: código positivo que ainda não\n"
    "existe, nome de até 29 bytes, CPF e data válidos, renda maior que zero.\n"
    "Todo problema é mostrado como ARQUIVO:LINHA: motivo (numa pasta,\n"
    "ARQUIVO: Planilha!D7: motivo); havendo algum, nada é gravado.\n"
    "\n"
    "  --simular    confere e relata, sem gravar\n"
    "  --atualizar  a linha de um código que o cadastro já tem atualiza esse\n"
    "               cliente; um código novo é um cliente novo; nenhum cliente\n"
    "               é excluído. O código é a identidade do cliente. Só conta o\n"
    "               campo que mudou de fato (CPF pelos 11 dígitos, data pelo\n"
    "               dia, mês e ano, renda também arredondada a centavos ou a 15\n"
    "               algarismos, texto também como o exporta_clientes o escreve)\n"
    "               e só ele passa pelas regras. Recusa CPF mascarado e código\n"
    "               repetido no CSV ou no cadastro. Lista cada mudança.\n"
    "  --help       mostra este texto e termina\n"
    "\n"
    "Status de saída: 0 clientes incluídos ou atualizados (ou, com --simular,\n"
    "nenhum problema);\n"
    "1 problema no arquivo, cadastro em uso, ilegível ou erro de gravação;\n"
    "2 uso incorreto.\n";

constexpr std::size_t max_nome = sizeof(cli::nome) - 1;

// The problems and warnings, printed in the order of the file's lines and,
// within a line, of the columns, whatever the order the checks ran in. A
// CSV's are placed by line ("lista.csv:7: ..."), a workbook's by cell
// ("clientes.xlsx: Clientes!D7: ...") once the sheet is known.
class relatorio {
  public:
    static constexpr int da_linha = -1; // about the whole row, before its fields

    explicit relatorio(const char *arquivo) : arquivo_(arquivo) {}

    void problema(std::size_t linha, int coluna, std::string motivo) {
        itens_.push_back({linha, coluna, 0, false, std::move(motivo)});
        ++problemas_;
    }

    // Line 0: about the whole file.
    void aviso(std::size_t linha, int coluna, std::string motivo) {
        itens_.push_back({linha, coluna, 0, true, std::move(motivo)});
    }

    // A problem at a character of a line (from 1): "lista.csv:3:12: ...".
    void problema_no_caractere(std::size_t linha, std::size_t caractere, std::string motivo) {
        itens_.push_back({linha, da_linha, caractere, false, std::move(motivo)});
        ++problemas_;
    }

    // From now on the places are a workbook's cells, named by `nomeia` from
    // the row and the column (0 is A) of the sheet.
    void nomeia_celulas(nomeador_de_celulas nomeia) { nomeia_ = std::move(nomeia); }

    // Where the header put each of the register's columns, for naming cells.
    void colunas(const std::array<int, total_colunas> &posicao, std::size_t linha_do_cabecalho) {
        posicao_ = posicao;
        linha_do_cabecalho_ = linha_do_cabecalho;
    }

    std::size_t problemas() const { return problemas_; }

    void imprime() {
        std::stable_sort(itens_.begin(), itens_.end(), [](const item &a, const item &b) {
            return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
        });
        std::string texto;
        for (const item &i : itens_) {
            texto += arquivo_;
            texto += lugar(i);
            texto += i.aviso ? ": aviso: " : ": ";
            texto += i.motivo;
            texto += '\n';
        }
        itens_.clear();
        std::fputs(texto.c_str(), stderr);
    }

  private:
    struct item {
        std::size_t linha;
        int coluna;
        std::size_t caractere;
        bool aviso;
        std::string motivo;
    };

    std::string lugar(const item &i) const {
        if (i.linha == 0) {
            return {};
        }
        if (!nomeia_) {
            std::string l = ':' + std::to_string(i.linha);
            if (i.caractere != 0) {
                l += ':' + std::to_string(i.caractere);
            }
            return l;
        }
        if (i.linha == linha_do_cabecalho_ || i.coluna < 0 || i.coluna >= total_colunas ||
            posicao_[static_cast<std::size_t>(i.coluna)] < 0) {
            return ": " + nomeia_(i.linha, std::string::npos);
        }
        return ": " + nomeia_(i.linha, static_cast<std::size_t>(
                                           posicao_[static_cast<std::size_t>(i.coluna)]));
    }

    const char *arquivo_;
    std::vector<item> itens_;
    std::size_t problemas_ = 0;
    nomeador_de_celulas nomeia_;
    std::array<int, total_colunas> posicao_{};
    std::size_t linha_do_cabecalho_ = 0;
};

bool le_arquivo(const char *caminho, std::string &texto) {
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "importa_clientes: %s: não foi possível abrir: %s\n", caminho,
                     motivo_do_erro(errno).c_str());
        return false;
    }
    int erro = 0;
    const bool lido = le_arquivo_inteiro(fd, texto, erro);
    close(fd);
    if (!lido) {
        std::fprintf(stderr, "importa_clientes: %s: erro de leitura: %s\n", caminho,
                     motivo_do_erro(erro).c_str());
    }
    return lido;
}

// Built in place rather than as "\"" + std::string(texto): GCC 12 at -O3
// sees a memcpy that may overlap in the inlined operator+ and warns
// (-Wrestrict), wrongly.
std::string entre_aspas(std::string_view texto) {
    std::string citado;
    citado.reserve(texto.size() + 2);
    citado += '"';
    citado += texto;
    citado += '"';
    return citado;
}

// A workbook's number cell exactly, as std::from_chars reads its stored text.
std::optional<double> numero_da_celula(std::string_view texto) {
    double valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}

// A number cell that holds a whole number from 0 to `maximo` exactly ("17",
// "17.0", "1.7E1").
std::optional<std::int64_t> inteiro_da_celula(std::string_view texto, double maximo) {
    const auto valor = numero_da_celula(texto);
    if (!valor || *valor < 0 || *valor > maximo || std::floor(*valor) != *valor) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*valor);
}

// A set of numbers (codes, CPF digits) in one open-addressed table: a
// million lookups cost a million probes into one array, not a million nodes.
class conjunto_de_numeros {
  public:
    // True when `n` was not yet in the set.
    bool insere(std::uint64_t n) {
        if (2 * (usados_ + 1) > tabela_.size()) {
            cresce();
        }
        const std::uint64_t chave = n + 1; // 0 marks an empty slot
        const std::size_t mascara = tabela_.size() - 1;
        for (std::size_t i = posicao(chave);; i = (i + 1) & mascara) {
            if (tabela_[i] == chave) {
                return false;
            }
            if (tabela_[i] == 0) {
                tabela_[i] = chave;
                ++usados_;
                return true;
            }
        }
    }

    // Starts fetching the slot where `n` would go: a table this large misses
    // the cache on nearly every number, and the row's other checks can run
    // while the slot comes in.
    void antecipa(std::uint64_t n) const {
        if (!tabela_.empty()) {
            __builtin_prefetch(&tabela_[posicao(n + 1)]);
        }
    }

  private:
    std::size_t posicao(std::uint64_t chave) const {
        // Fibonacci hashing: the top bits of the product spread any keys.
        return static_cast<std::size_t>((chave * 0x9E3779B97F4A7C15u) >> deslocamento_);
    }

    void cresce() {
        std::vector<std::uint64_t> antiga(std::max<std::size_t>(64, tabela_.size() * 2), 0);
        antiga.swap(tabela_);
        deslocamento_ = 64 - static_cast<unsigned>(std::countr_zero(tabela_.size()));
        usados_ = 0;
        for (const std::uint64_t chave : antiga) {
            if (chave != 0) {
                insere(chave - 1);
            }
        }
    }

    std::vector<std::uint64_t> tabela_;
    unsigned deslocamento_ = 64;
    std::size_t usados_ = 0;
};

// The rows' checks: a reader (import_csv.h, import_workbook.h) hands over
// the header and the rows, and each row passes the inclusion dialogue's rules.
class importacao : public destino_da_leitura {
  public:
    // With `at`, the rows update the register (update.h), which then compares
    // the codes and CPFs instead of the tables here.
    importacao(const cli *cadastro, relatorio &r, atualizacao *at = nullptr) : r_(r), at_(at) {
        for (const cli *aux = at_ ? nullptr : cadastro; aux != nullptr; aux = aux->prox) {
            codigos_.insere(static_cast<std::uint32_t>(aux->codigo));
            if (const auto n = numero_do_cpf(aux->CPF)) {
                cpfs_.insere(*n);
            }
        }
    }

    ~importacao() override {
        for (cli *novo : novos_) {
            libera_cliente(novo);
        }
    }

    importacao(const importacao &) = delete;
    importacao &operator=(const importacao &) = delete;

    // Maps the header's columns; false when one is missing or repeated.
    bool cabecalho(std::span<const std::string> campos, std::size_t linha,
                   notacao_da_renda notacao) override {
        posicao_.fill(-1);
        coluna_base_ = -1;
        notacao_ = notacao;
        bool ok = true;
        for (std::size_t k = 0; k < campos.size(); ++k) {
            const int c = coluna_de(campos[k]);
            const int onde = static_cast<int>(k);
            if (tem_caractere_de_controle(campos[k])) {
                // Not echoed: it would reach the terminal as it stands.
                r_.problema(linha, total_colunas + onde,
                            "coluna " + std::to_string(k + 1) + ": caractere de controle no nome");
                ok = false;
            } else if (c < 0 && e_cabecalho_da_base(campos[k]) && coluna_base_ < 0) {
                // The export's own column: read by the update, never warned of.
                coluna_base_ = onde;
            } else if (c < 0) {
                r_.aviso(linha, total_colunas + onde,
                         "coluna " + entre_aspas(campos[k]) + " ignorada");
            } else if (posicao_[c] >= 0) {
                r_.problema(linha, total_colunas + onde,
                            "coluna " + entre_aspas(campos[k]) + " repetida");
                ok = false;
            } else {
                posicao_[c] = onde;
            }
        }
        for (int c = 0; c < total_colunas; ++c) {
            if (posicao_[c] < 0) {
                r_.problema(linha, total_colunas + static_cast<int>(campos.size()) + c,
                            std::string("falta a coluna ") + nomes_das_colunas[c]);
                ok = false;
            }
        }
        colunas_ = campos.size();
        r_.colunas(posicao_, linha);
        return ok;
    }

    void linha(std::span<const valor_lido> campos, std::size_t linha) override {
        if (campos.size() != colunas_) {
            r_.problema(linha, relatorio::da_linha,
                        "a linha tem " + std::to_string(campos.size()) +
                            " campo(s); o cabeçalho tem " + std::to_string(colunas_));
            return;
        }
        const valor_lido *celula[total_colunas];
        bool ok = true;
        for (int c = 0; c < total_colunas; ++c) {
            celula[c] = &campos[static_cast<std::size_t>(posicao_[c])];
            ok = celula_com_valor(*celula[c], linha, c) && ok;
        }
        campos_lidos valor;
        if (!ok || !le_campos(celula, linha, valor)) {
            return;
        }
        if (at_ != nullptr && !linha_nova(*celula[col_codigo], valor, linha)) {
            return;
        }
        for (int c = 0; c < total_colunas; ++c) {
            if (tem_caractere_de_controle(valor.texto[c])) {
                r_.problema(linha, c,
                            std::string(nomes_das_colunas[c]) + ": caractere de controle no valor");
                ok = false;
            }
        }
        if (!ok) {
            return;
        }
        cli novo{};
        // The code and the CPF are read first and their slots in the tables
        // fetched; the other fields are checked while those come in.
        const bool tem_codigo = codigo(*celula[col_codigo], linha, novo);
        std::uint64_t numero_cpf = 0;
        const bool tem_cpf = cpf(valor.texto[col_cpf], linha, novo, numero_cpf);
        ok = tem_cpf & nome(valor.texto[col_nome], linha, novo) & renda(valor, linha, novo) &
             dn(valor.texto[col_dn], linha, novo);
        ok = (tem_codigo && (at_ != nullptr || codigo_inedito(linha, novo))) & ok;
        if (tem_cpf && at_ == nullptr) {
            confere_cpf_repetido(valor.texto[col_cpf], linha, numero_cpf);
        }
        if (ok) {
            guarda(novo);
        }
    }

    void problema_de_leitura(std::size_t linha, std::size_t caractere,
                             std::string motivo) override {
        r_.problema_no_caractere(linha, caractere, std::move(motivo));
    }

    void aviso_de_leitura(std::size_t linha, std::string motivo) override {
        r_.aviso(linha, relatorio::da_linha, std::move(motivo));
    }

    void nomes_de_celula(nomeador_de_celulas nomeia) override {
        r_.nomeia_celulas(std::move(nomeia));
    }

    std::vector<cli *> &novos() { return novos_; }

  private:
    // A row's fields as the checks take them: the cells' texts, but a CPF
    // that a sheet made a number given its zeros back and a date cell as
    // DD/MM/AAAA. The income is read from its cell only when checked: its
    // reading is the longest of a row's checks, and runs while the code's and
    // the CPF's slots in the tables come in.
    struct campos_lidos {
        std::string_view texto[total_colunas];
        char cpf[12] = {};
        char dn[16] = {};
        const valor_lido *renda = nullptr;
    };

    // The income cell as a number when it reads as one; `motivo`, the reason
    // to give when it does not or is not positive.
    std::optional<double> valor_da_renda(const valor_lido &celula, std::string_view &motivo) const {
        motivo = " (deve ser um número maior que zero)";
        if (celula.tipo == tipo_do_valor::numero) {
            return numero_da_celula(celula.texto);
        }
        if (celula.tipo == tipo_do_valor::texto) {
            return renda_do_texto(celula.texto, notacao_, motivo);
        }
        motivo = " (a célula é uma data, não um número)";
        return std::nullopt;
    }

    // False when a cell's kind makes its field no value at all (a date for a
    // name, a date-formatted number that is no day, a plain number for a
    // date), the problems reported.
    bool le_campos(const valor_lido *const (&celula)[total_colunas], std::size_t linha,
                   campos_lidos &v) {
        for (int c = 0; c < total_colunas; ++c) {
            v.texto[c] = celula[c]->texto;
        }
        bool ok = true;
        const valor_lido &nome = *celula[col_nome];
        if (nome.tipo == tipo_do_valor::data) {
            r_.problema(linha, col_nome, "nome inválido: a célula é uma data");
            ok = false;
        } else if (nome.tipo == tipo_do_valor::numero) {
            // "007" typed into a sheet is the number 7 there: the zeros are
            // gone before the file was saved.
            r_.aviso(linha, col_nome,
                     "nome lido de uma célula de número (" + std::string(nome.texto) +
                         "); se tinha zeros à esquerda ou outra forma, faça da coluna texto");
        }
        const valor_lido &cpf = *celula[col_cpf];
        if (cpf.tipo == tipo_do_valor::numero) {
            // A CPF typed into a sheet becomes a number, which loses its
            // leading zeros: they are put back to its 11 digits.
            if (const auto n = inteiro_da_celula(cpf.texto, 99999999999.0)) {
                std::snprintf(v.cpf, sizeof v.cpf, "%011lld", static_cast<long long>(*n));
                if (std::string_view(v.cpf) != cpf.texto) {
                    r_.aviso(linha, col_cpf,
                             "CPF gravado como número (" + std::string(cpf.texto) +
                                 "); lido com os zeros à esquerda: " + v.cpf);
                }
                v.texto[col_cpf] = v.cpf;
            }
        }
        v.renda = celula[col_renda];
        const valor_lido &dn = *celula[col_dn];
        if (dn.como_data && !dn.data_valida) {
            r_.problema(linha, col_dn,
                        "data de nascimento inválida: " + std::string(dn.motivo_data));
            ok = false;
        } else if (dn.como_data) {
            std::snprintf(v.dn, sizeof v.dn, "%02d/%02d/%04d", dn.dia, dn.mes, dn.ano);
            v.texto[col_dn] = v.dn;
        } else if (dn.tipo == tipo_do_valor::numero) {
            r_.problema(linha, col_dn,
                        "data de nascimento inválida: o número " + std::string(dn.texto) +
                            " não tem formato de data (use DD/MM/AAAA)");
            ok = false;
        }
        return ok;
    }

    // Updating: true when the row is a new client's, to be included as
    // without --atualizar; the row of a client of the register is done with.
    bool linha_nova(const valor_lido &codigo_lido, const campos_lidos &valor, std::size_t linha) {
        cli lido{};
        if (tem_caractere_de_controle(valor.texto[col_codigo])) {
            r_.problema(linha, col_codigo, "codigo: caractere de controle no valor");
            return false;
        }
        if (!codigo(codigo_lido, linha, lido)) {
            return false;
        }
        std::string_view motivo;
        const linha_da_planilha l{.codigo = lido.codigo,
                                  .nome = valor.texto[col_nome],
                                  .cpf = valor.texto[col_cpf],
                                  .renda = valor.texto[col_renda],
                                  .dn = valor.texto[col_dn],
                                  .valor_da_renda = valor_da_renda(*valor.renda, motivo),
                                  .linha = linha};
        const auto destino = at_->examina(l, notas_);
        relata_notas();
        return destino == atualizacao::destino::nova;
    }

  public:
    void relata_notas() {
        for (nota_da_linha &n : notas_) {
            if (n.aviso) {
                r_.aviso(n.linha, n.campo, std::move(n.motivo));
            } else {
                r_.problema(n.linha, n.campo, std::move(n.motivo));
            }
        }
        notas_.clear();
    }

    void conclui_atualizacao() {
        at_->conclui(notas_);
        relata_notas();
    }

  private:
    // False for what no field takes, whatever its column: an error, a
    // formula saved without its result, a boolean.
    bool celula_com_valor(const valor_lido &v, std::size_t linha, int c) {
        std::string motivo;
        switch (v.tipo) {
        case tipo_do_valor::erro:
            motivo = "célula com erro";
            if (!tem_caractere_de_controle(v.texto)) {
                motivo += ": " + std::string(v.texto);
            }
            break;
        case tipo_do_valor::formula_sem_valor:
            motivo = "fórmula sem valor calculado: grave a pasta de novo num programa de "
                     "planilhas que calcule as fórmulas, ou troque a fórmula pelo valor";
            break;
        case tipo_do_valor::booleano:
            motivo = std::string(nomes_das_colunas[c]) + ": valor lógico (" +
                     (v.texto == "1" ? "VERDADEIRO" : "FALSO") + "), não um texto nem um número";
            break;
        default:
            return true;
        }
        r_.problema(linha, c, std::move(motivo));
        return false;
    }

    bool codigo(const valor_lido &celula, std::size_t linha, cli &novo) {
        const std::string_view v = celula.texto;
        // As the inclusion takes it from a file: positive. A workbook's
        // number cell holding a whole number is taken too.
        bool lido = false;
        if (celula.tipo == tipo_do_valor::numero) {
            const auto n = inteiro_da_celula(v, 2147483647.0);
            lido = n.has_value();
            novo.codigo = static_cast<std::int32_t>(n.value_or(0));
        } else if (celula.tipo == tipo_do_valor::texto) {
            lido = converte_codigo(v, novo.codigo);
        }
        if (!lido || novo.codigo <= 0) {
            r_.problema(linha, col_codigo,
                        "código " + entre_aspas(v) +
                            " inválido: deve ser um número inteiro positivo de até 2147483647");
            return false;
        }
        codigos_.antecipa(static_cast<std::uint32_t>(novo.codigo));
        return true;
    }

    bool codigo_inedito(std::size_t linha, const cli &novo) {
        if (!codigos_.insere(static_cast<std::uint32_t>(novo.codigo))) {
            r_.problema(linha, col_codigo, "código " + std::to_string(novo.codigo) + " já existe");
            return false;
        }
        return true;
    }

    bool nome(std::string_view v, std::size_t linha, cli &novo) {
        if (v.size() > max_nome) {
            r_.problema(linha, col_nome,
                        "nome com " + std::to_string(v.size()) + " bytes; o limite é " +
                            std::to_string(max_nome));
            return false;
        }
        v.copy(novo.nome, v.size());
        return true;
    }

    bool cpf(std::string_view v, std::size_t linha, cli &novo, std::uint64_t &numero) {
        if (v.size() < sizeof novo.CPF) {
            v.copy(novo.CPF, v.size());
        }
        if (v.size() >= sizeof novo.CPF || valida_cpf(novo.CPF) == 0) {
            r_.problema(linha, col_cpf, "CPF inválido: " + entre_aspas(v));
            return false;
        }
        numero = *numero_do_cpf(novo.CPF);
        cpfs_.antecipa(numero);
        return true;
    }

    // Repeated CPFs are a warning: the row is still taken.
    void confere_cpf_repetido(std::string_view v, std::size_t linha, std::uint64_t numero) {
        if (!cpfs_.insere(numero)) {
            r_.aviso(linha, col_cpf, "CPF " + std::string(v) + " repetido");
        }
    }

    bool renda(const campos_lidos &v, std::size_t linha, cli &novo) {
        std::string_view motivo;
        const auto valor = valor_da_renda(*v.renda, motivo);
        if (!valor || !(*valor > 0.0)) {
            r_.problema(linha, col_renda,
                        "renda inválida: " + entre_aspas(v.texto[col_renda]) + std::string(motivo));
            return false;
        }
        novo.renda = *valor;
        return true;
    }

    bool dn(std::string_view v, std::size_t linha, cli &novo) {
        if (v.size() < sizeof novo.dn) {
            v.copy(novo.dn, v.size());
        }
        if (v.size() >= sizeof novo.dn || !valida_data(novo.dn)) {
            std::string motivo = "data de nascimento inválida: " + entre_aspas(v);
            if (data_de_ano_curto(v)) {
                motivo += dica_de_ano_curto;
            }
            r_.problema(linha, col_dn, std::move(motivo));
            return false;
        }
        return true;
    }

    void guarda(const cli &novo) {
        cli *registro = novo_cliente();
        if (registro == nullptr) {
            throw std::bad_alloc();
        }
        *registro = novo;
        novos_.push_back(registro);
    }

    relatorio &r_;
    atualizacao *at_;
    std::vector<nota_da_linha> notas_;
    conjunto_de_numeros codigos_; // the register's, then each row's in turn
    conjunto_de_numeros cpfs_;
    std::array<int, total_colunas> posicao_{};
    int coluna_base_ = -1; // the export's base column, when the header has it
    std::size_t colunas_ = 0;
    notacao_da_renda notacao_ = notacao_da_renda::ponto;
    std::vector<cli *> novos_;
};

struct argumentos {
    bool simular = false;
    bool atualizar = false;
    const char *csv = nullptr; // the file to import: CSV or workbook
};

enum id_da_opcao { op_simular, op_atualizar };

constexpr opcao tabela_de_opcoes[] = {
    {.nome = "--simular", .id = op_simular},
    {.nome = "--atualizar", .id = op_atualizar},
};

// Options and the CSV in any order, until "--".
constexpr regras_de_argumentos regras = {
    .comando = "importa_clientes",
    .uso = texto_de_uso,
    .ajuda = texto_de_ajuda,
    .status_de_uso = status_uso,
    .status_ajuda_falhou = status_falha,
    .opcoes = tabela_de_opcoes,
    .maximo_de_operandos = 1,
    .opcao_desconhecida = "opção desconhecida",
    .operando_a_mais = "argumento a mais",
};

// Nothing when the import goes on; else the status to end with, after the
// help or the misuse was written.
std::optional<int> le_opcoes(int argc, char **argv, argumentos &a) {
    std::vector<const char *> operandos;
    const auto toma_opcao = [&a](int id, const char *) -> std::optional<erro_de_uso> {
        if (id == op_simular) {
            a.simular = true;
        } else if (id == op_atualizar) {
            a.atualizar = true;
        }
        return std::nullopt;
    };
    if (const auto fim = le_argumentos(regras, argc, argv, toma_opcao, operandos)) {
        return fim;
    }
    if (operandos.empty()) {
        return relata_erro_de_uso(regras, {"falta o ARQUIVO"});
    }
    a.csv = operandos[0];
    return std::nullopt;
}

struct cadastro {
    std::string caminho = arquivo_clientes;
    cli *inicio = nullptr;
    estado_carga carga;

    cadastro() = default;
    cadastro(const cadastro &) = delete;
    cadastro &operator=(const cadastro &) = delete;
    ~cadastro() { desaloca_tudo(inicio); }
};

// Takes the register's lock; false, said on stderr, when the run must end.
bool trava_cadastro(cadastro &c) {
    std::string resolvido;
    switch (trava_registro(arquivo_clientes, resolvido)) {
    case resultado_trava::obtida:
    case resultado_trava::sem_trava: // the identity check at the save still guards it
        break;
    case resultado_trava::em_uso:
        avisa(regras, "%s", aviso_em_uso);
        return false;
    case resultado_trava::diretorio_ilegivel: {
        // Unlocked, and the save could not sync the directory after its
        // rename: nothing is read or written.
        const int erro = errno;
        avisa(regras, "%s: não foi possível travar o cadastro: %s", diretorio_de(resolvido).c_str(),
              motivo_do_erro(erro).c_str());
        return false;
    }
    }
    c.caminho = resolvido;
    return true;
}

// Locks (unless only simulating) and loads the register.
bool abre_cadastro(cadastro &c, bool simular) {
    if (!simular && !trava_cadastro(c)) {
        return false;
    }
    switch (le_clientes(c.caminho.c_str(), c.inicio, c.carga)) {
    case resultado_carga::carregado:
    case resultado_carga::sem_arquivo:
        return true;
    case resultado_carga::ilegivel:
        avisa(regras, "%s: não foi possível ler o cadastro inteiro: %s", arquivo_clientes,
              motivo_da_carga(c.carga).c_str());
        return false;
    case resultado_carga::sem_memoria:
        avisa(regras, "%s: memória insuficiente", arquivo_clientes);
        return false;
    }
    return false;
}

// Why a file of this kind cannot be imported, or nothing.
const char *recusa_do_formato(formato_arquivo formato) {
    switch (formato) {
    case formato_arquivo::pasta_cifrada:
        return "pasta de trabalho cifrada (protegida por senha): tire a senha e salve como .xlsx, "
               ".ods ou CSV";
    case formato_arquivo::xls_antigo:
        return "pasta de trabalho no formato antigo .xls (ou outro documento do Office "
               "antigo): salve como .xlsx, .ods ou CSV";
#if !defined(CAD_CLIENT_COM_PLANILHAS)
    case formato_arquivo::pasta_zip:
        // The packages are the ones the configuration found missing.
        return "pasta de trabalho (.xlsx ou .ods, ou outro arquivo ZIP): este importa_clientes "
               "foi compilado sem a leitura de planilhas; instale " CAD_CLIENT_PACOTES_LEITURA
               " e compile de novo, ou salve a planilha como CSV";
#endif
    default: // text, or a workbook this build reads
        return nullptr;
    }
}

// Prints the problems and warnings; true when there was no problem.
bool relata(relatorio &r) {
    r.imprime();
    if (r.problemas() > 0) {
        avisa(regras, "%zu problema(s); nada foi gravado", r.problemas());
        return false;
    }
    return true;
}

// The progress line of the reading and the save, on a terminal.
progresso andamento;

// Set once the register holds the new list: from then on the status is the
// save's, whatever becomes of the summary (a retry would be refused, its
// codes being there already).
bool cadastro_gravado = false;

// Saves the list over the register; false, said on stderr, when it failed.
bool grava_cadastro(const cadastro &c) {
    int erro = 0;
    if (grava_com_progresso(c.caminho.c_str(), c.inicio, c.carga, erro, andamento) ==
        resultado_gravacao::gravado) {
        cadastro_gravado = true;
        return true;
    }
    if (erro == 0) {
        avisa(regras,
              "%s foi alterado por outro programa durante a importação; "
              "nada foi gravado",
              arquivo_clientes);
    } else {
        // The former register stands, but for a failed directory sync after
        // the rename (the new one is already there, and a crash may undo it).
        avisa(regras, "%s: erro na gravação: %s", arquivo_clientes, motivo_do_erro(erro).c_str());
    }
    return false;
}

// The changes, each on its line, and the counts; after the save, unless
// simulating.
int atualiza(const argumentos &a, cadastro &c, atualizacao &at, importacao &imp) {
    const bool nada = at.alterados() == 0 && at.incluidos() == 0;
    if (!a.simular && !nada) {
        at.aplica(c.inicio, imp.novos());
        if (!grava_cadastro(c)) {
            return status_falha;
        }
    }
    std::fputs(at.relato().c_str(), stdout);
    if (a.simular) {
        std::printf("%zu cliente(s) seriam alterados, %zu incluídos e %zu ficariam sem alteração "
                    "(simulação: nada foi gravado)\n",
                    at.alterados(), at.incluidos(), at.inalterados());
    } else if (nada) {
        // Nothing changes: the register is not rewritten (nor created).
        std::printf("nenhum cliente a alterar ou incluir em %s (%zu sem alteração)\n",
                    arquivo_clientes, at.inalterados());
    } else {
        std::printf("%zu cliente(s) alterado(s), %zu incluído(s) e %zu sem alteração em %s\n",
                    at.alterados(), at.incluidos(), at.inalterados(), arquivo_clientes);
    }
    return status_ok;
}

int importa(const argumentos &a) {
    relatorio r(a.csv);
    std::string bruto;
    if (!le_arquivo(a.csv, bruto)) {
        return status_falha;
    }
    // What the file is, told by its content, never by its name.
    const formato_arquivo formato = identifica_formato(bruto);
    if (const char *motivo = recusa_do_formato(formato)) {
        r.problema(0, relatorio::da_linha, motivo);
        relata(r);
        return status_falha;
    }
    cadastro c;
    if (!abre_cadastro(c, a.simular)) {
        return status_falha;
    }
    std::optional<atualizacao> at;
    if (a.atualizar) {
        at.emplace(c.inicio);
    }
    importacao imp(c.inicio, r, at ? &*at : nullptr);
    le_arquivo_importado(std::move(bruto), formato == formato_arquivo::pasta_zip, imp, andamento);
    if (at) {
        imp.conclui_atualizacao();
    }
    if (!relata(r)) {
        return status_falha;
    }
    if (at) {
        return atualiza(a, c, *at, imp);
    }
    const std::size_t total = imp.novos().size();
    if (a.simular) {
        std::printf("%zu cliente(s) seriam incluídos (simulação: nada foi gravado)\n", total);
        return status_ok;
    }
    if (total == 0) {
        // Nothing changes: the register is not rewritten (nor created).
        std::printf("nenhum cliente a incluir em %s\n", arquivo_clientes);
        return status_ok;
    }
    insere_lote(c.inicio, imp.novos());
    imp.novos().clear(); // the list owns them now
    if (!grava_cadastro(c)) {
        return status_falha;
    }
    std::printf("%zu cliente(s) incluído(s) em %s\n", total, arquivo_clientes);
    return status_ok;
}

// Writes out what is left of the summary. A failed write is said, and fails
// the run unless the register was saved.
int escreve_resumo(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    const int erro = errno != 0 ? errno : EIO;
    avisa(regras, "saída padrão: erro de escrita: %s%s", motivo_do_erro(erro).c_str(),
          cadastro_gravado ? "; o cadastro foi gravado" : "");
    return cadastro_gravado ? status : status_falha;
}

} // namespace

int main(int argc, char **argv) {
    argumentos a;
    if (const auto fim = le_opcoes(argc, argv, a)) {
        return *fim;
    }
    // A file size limit then fails the save, which leaves the register as it
    // was, instead of killing the run half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader gone before the summary must not kill a run that saved: the
    // write fails with EPIPE instead, and is said.
    std::signal(SIGPIPE, SIG_IGN);
    inicia_progresso(andamento, "importa_clientes");
    try {
        const int status = importa(a);
        return escreve_resumo(status);
    } catch (const std::bad_alloc &) {
        encerra_progresso(andamento);
        avisa(regras, "memória insuficiente; nada foi gravado");
        return status_falha;
    }
}
