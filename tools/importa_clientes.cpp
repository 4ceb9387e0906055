// importa_clientes: adds the clients of a CSV file (either dialect the
// exporter writes, or what a spreadsheet saves) to the register
// "clientes.txt" of the current directory.
//
// It is a run on the register like cad_client: it takes the same lock, loads
// with the same loader and saves with the same safe save. Every row passes the
// inclusion dialogue's rules through the same validation functions; any
// problem in any row and nothing is written.
#include "arguments.h"
#include "client_file.h"
#include "csv.h"
#include "exit_status.h"
#include "name_search.h"
#include "run_lock.h"
#include "safe_rewrite.h"
#include "tool_support.h"
#include "update.h"
#include "utf8.h"
#include "validation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: importa_clientes [--simular] [--atualizar] ARQUIVO.csv  (importa_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: importa_clientes [--simular] [--atualizar] ARQUIVO.csv\n"
    "Inclui no cadastro \"clientes.txt\" do diretório atual os clientes de\n"
    "ARQUIVO.csv, cada um no seu lugar pelo nome, como a inclusão do cad_client.\n"
    "Lê o CSV do exporta_clientes (com ou sem --planilha) e o que uma planilha\n"
    "grava: colunas pelo nome no cabeçalho (codigo, nome, CPF, renda e dn ou\n"
    "data de nascimento, sem distinguir maiúsculas nem acentos), em UTF-8 ou,\n"
    "se não for UTF-8, em Windows-1252. Com marca de ordem ou ';' no cabeçalho,\n"
    "a renda usa vírgula decimal (1.500,50).\n"
    "\n"
    "Cada linha passa pelas regras da inclusão: código positivo que ainda não\n"
    "existe, nome de até 29 bytes, CPF e data válidos, renda maior que zero.\n"
    "Todo problema é mostrado como ARQUIVO.csv:LINHA: motivo; havendo algum,\n"
    "nada é gravado.\n"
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
    "1 problema no CSV, cadastro em uso, ilegível ou erro de gravação;\n"
    "2 uso incorreto.\n";

constexpr std::size_t max_nome = sizeof(cli::nome) - 1;

enum coluna { col_codigo, col_nome, col_cpf, col_renda, col_dn, total_colunas };

constexpr const char *nomes_das_colunas[total_colunas] = {"codigo", "nome", "CPF", "renda", "dn"};

struct entrada {
    std::string texto; // the whole CSV, as UTF-8
    bool planilha = false;
    char separador = ',';
};

// The problems and warnings, printed in the order of the file's lines and,
// within a line, of the columns, whatever the order the checks ran in.
class relatorio {
  public:
    static constexpr int da_linha = -1; // about the whole row, before its fields

    explicit relatorio(const char *arquivo) : arquivo_(arquivo) {}

    void problema(std::size_t linha, int coluna, std::string motivo) {
        itens_.push_back({linha, coluna, false, std::move(motivo)});
        ++problemas_;
    }

    // Line 0: about the whole file.
    void aviso(std::size_t linha, int coluna, std::string motivo) {
        itens_.push_back({linha, coluna, true, std::move(motivo)});
    }

    std::size_t problemas() const { return problemas_; }

    void imprime() {
        std::stable_sort(itens_.begin(), itens_.end(), [](const item &a, const item &b) {
            return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
        });
        std::string texto;
        for (const item &i : itens_) {
            texto += arquivo_;
            if (i.linha != 0) {
                texto += ':';
                texto += std::to_string(i.linha);
            }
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
        bool aviso;
        std::string motivo;
    };

    const char *arquivo_;
    std::vector<item> itens_;
    std::size_t problemas_ = 0;
};

int coluna_de(std::string_view cabecalho) {
    // Without regard to case or accents, as the name search compares.
    texto_dobrado dobrado;
    dobra_texto(cabecalho, dobrado);
    const std::string &nome = dobrado.bytes;
    if (nome == "codigo") {
        return col_codigo;
    }
    if (nome == "nome") {
        return col_nome;
    }
    if (nome == "cpf") {
        return col_cpf;
    }
    if (nome == "renda") {
        return col_renda;
    }
    if (nome == "dn" || nome == "data de nascimento") {
        return col_dn;
    }
    return -1;
}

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

// The text as UTF-8, and the dialect: the byte-order mark or a ';' on the
// header line select the spreadsheet's rules.
entrada prepara_entrada(std::string bruto, relatorio &r) {
    entrada e;
    if (bruto.starts_with(marca_de_ordem)) {
        bruto.erase(0, marca_de_ordem.size());
        e.planilha = true;
    }
    if (!utf8_valido(bruto)) {
        r.aviso(0, relatorio::da_linha, "o arquivo não é UTF-8 válido; lido como Windows-1252");
        bruto = windows1252_para_utf8(bruto);
    }
    e.texto = std::move(bruto);
    const std::string_view primeira = std::string_view(e.texto).substr(0, e.texto.find('\n'));
    if (primeira.find(';') != std::string_view::npos) {
        e.separador = ';';
        e.planilha = true;
    }
    return e;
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

class importacao {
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

    ~importacao() {
        for (cli *novo : novos_) {
            libera_cliente(novo);
        }
    }

    importacao(const importacao &) = delete;
    importacao &operator=(const importacao &) = delete;

    // Maps the header's columns; false when one is missing or repeated.
    bool cabecalho(const std::vector<std::string> &campos, std::size_t linha) {
        posicao_.fill(-1);
        bool ok = true;
        for (std::size_t k = 0; k < campos.size(); ++k) {
            const int c = coluna_de(campos[k]);
            const int onde = static_cast<int>(k);
            if (tem_caractere_de_controle(campos[k])) {
                // Not echoed: it would reach the terminal as it stands.
                r_.problema(linha, onde,
                            "coluna " + std::to_string(k + 1) + ": caractere de controle no nome");
                ok = false;
            } else if (c < 0) {
                r_.aviso(linha, onde, "coluna " + entre_aspas(campos[k]) + " ignorada");
            } else if (posicao_[c] >= 0) {
                r_.problema(linha, onde, "coluna " + entre_aspas(campos[k]) + " repetida");
                ok = false;
            } else {
                posicao_[c] = onde;
            }
        }
        for (int c = 0; c < total_colunas; ++c) {
            if (posicao_[c] < 0) {
                r_.problema(linha, static_cast<int>(campos.size()) + c,
                            std::string("falta a coluna ") + nomes_das_colunas[c]);
                ok = false;
            }
        }
        colunas_ = campos.size();
        return ok;
    }

    void linha(const std::vector<std::string> &campos, std::size_t linha, bool planilha) {
        if (campos.size() != colunas_) {
            r_.problema(linha, relatorio::da_linha,
                        "a linha tem " + std::to_string(campos.size()) +
                            " campo(s); o cabeçalho tem " + std::to_string(colunas_));
            return;
        }
        std::string_view valor[total_colunas];
        for (int c = 0; c < total_colunas; ++c) {
            valor[c] = campos[static_cast<std::size_t>(posicao_[c])];
            if (planilha) {
                valor[c] = sem_protecao(valor[c]);
            }
        }
        if (at_ != nullptr && !linha_nova(valor, linha, planilha)) {
            return;
        }
        bool ok = true;
        for (int c = 0; c < total_colunas; ++c) {
            if (tem_caractere_de_controle(valor[c])) {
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
        const bool tem_codigo = codigo(valor[col_codigo], linha, novo);
        std::uint64_t numero_cpf = 0;
        const bool tem_cpf = cpf(valor[col_cpf], linha, novo, numero_cpf);
        ok = tem_cpf & nome(valor[col_nome], linha, novo) &
             renda(valor[col_renda], linha, novo, planilha) & dn(valor[col_dn], linha, novo);
        ok = (tem_codigo && (at_ != nullptr || codigo_inedito(linha, novo))) & ok;
        if (tem_cpf && at_ == nullptr) {
            confere_cpf_repetido(valor[col_cpf], linha, numero_cpf);
        }
        if (ok) {
            guarda(novo);
        }
    }

    std::vector<cli *> &novos() { return novos_; }

  private:
    // Updating: true when the row is a new client's, to be included as
    // without --atualizar; the row of a client of the register is done with.
    bool linha_nova(const std::string_view (&valor)[total_colunas], std::size_t linha,
                    bool planilha) {
        cli lido{};
        if (tem_caractere_de_controle(valor[col_codigo])) {
            r_.problema(linha, col_codigo, "codigo: caractere de controle no valor");
            return false;
        }
        if (!codigo(valor[col_codigo], linha, lido)) {
            return false;
        }
        const linha_da_planilha l{
            .codigo = lido.codigo,
            .nome = valor[col_nome],
            .cpf = valor[col_cpf],
            .renda = valor[col_renda],
            .dn = valor[col_dn],
            .valor_da_renda = renda_da_celula(valor[col_renda], planilha ? dialeto_csv::planilha
                                                                         : dialeto_csv::rfc4180),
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
    bool codigo(std::string_view v, std::size_t linha, cli &novo) {
        // As the inclusion takes it from a file: positive.
        if (!converte_codigo(v, novo.codigo) || novo.codigo <= 0) {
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

    bool renda(std::string_view v, std::size_t linha, cli &novo, bool planilha) {
        const auto valor =
            renda_da_celula(v, planilha ? dialeto_csv::planilha : dialeto_csv::rfc4180);
        if (!valor || !(*valor > 0.0)) {
            r_.problema(linha, col_renda,
                        "renda inválida: " + entre_aspas(v) +
                            " (deve ser um número maior que zero)");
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
            r_.problema(linha, col_dn, "data de nascimento inválida: " + entre_aspas(v));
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
    std::size_t colunas_ = 0;
    std::vector<cli *> novos_;
};

bool vazia(const std::vector<std::string> &campos) {
    for (const auto &c : campos) {
        if (!c.empty()) {
            return false;
        }
    }
    return true;
}

// Reads every row; the new clients, when no problem was found.
void le_linhas(const entrada &e, importacao &imp, relatorio &r) {
    leitor_csv leitor(e.texto, e.separador);
    std::vector<std::string> campos;
    bool tem_cabecalho = false;
    for (;;) {
        const auto res = leitor.proximo(campos);
        if (res == leitor_csv::resultado::fim) {
            break;
        }
        if (res == leitor_csv::resultado::malformado) {
            r.problema(leitor.linha(), relatorio::da_linha, "aspas mal formadas");
            continue;
        }
        if (!tem_cabecalho) {
            tem_cabecalho = true;
            if (!imp.cabecalho(campos, leitor.linha())) {
                return;
            }
            continue;
        }
        // Blank rows: what a spreadsheet leaves after the last client.
        if (!vazia(campos)) {
            imp.linha(campos, leitor.linha(), e.planilha);
        }
    }
    if (!tem_cabecalho) {
        r.problema(1, relatorio::da_linha, "arquivo vazio: falta o cabeçalho");
    }
}

struct argumentos {
    bool simular = false;
    bool atualizar = false;
    const char *csv = nullptr;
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
        return relata_erro_de_uso(regras, {"falta o ARQUIVO.csv"});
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
        std::fputs("importa_clientes: ATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA\n", stderr);
        return false;
    case resultado_trava::diretorio_ilegivel: {
        // Unlocked, and the save could not sync the directory after its
        // rename: nothing is read or written.
        const int erro = errno;
        std::fprintf(stderr, "importa_clientes: %s: não foi possível travar o cadastro: %s\n",
                     diretorio_de(resolvido).c_str(), motivo_do_erro(erro).c_str());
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
        std::fprintf(stderr, "importa_clientes: %s: não foi possível ler o cadastro inteiro: %s\n",
                     arquivo_clientes, motivo_da_carga(c.carga).c_str());
        return false;
    case resultado_carga::sem_memoria:
        std::fprintf(stderr, "importa_clientes: %s: memória insuficiente\n", arquivo_clientes);
        return false;
    }
    return false;
}

// Set once the register holds the new list: from then on the status is the
// save's, whatever becomes of the summary (a retry would be refused, its
// codes being there already).
bool cadastro_gravado = false;

// Saves the list over the register; false, said on stderr, when it failed.
bool grava_cadastro(const cadastro &c) {
    int erro = 0;
    if (grava_clientes(c.caminho.c_str(), c.inicio, c.carga, erro) == resultado_gravacao::gravado) {
        cadastro_gravado = true;
        return true;
    }
    if (erro == 0) {
        std::fprintf(stderr,
                     "importa_clientes: %s foi alterado por outro programa durante a importação; "
                     "nada foi gravado\n",
                     arquivo_clientes);
    } else {
        // The former register stands, but for a failed directory sync after
        // the rename (the new one is already there, and a crash may undo it).
        std::fprintf(stderr, "importa_clientes: %s: erro na gravação: %s\n", arquivo_clientes,
                     motivo_do_erro(erro).c_str());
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
    const entrada e = prepara_entrada(std::move(bruto), r);
    cadastro c;
    if (!abre_cadastro(c, a.simular)) {
        r.imprime();
        return status_falha;
    }
    std::optional<atualizacao> at;
    if (a.atualizar) {
        at.emplace(c.inicio);
    }
    importacao imp(c.inicio, r, at ? &*at : nullptr);
    le_linhas(e, imp, r);
    if (at) {
        imp.conclui_atualizacao();
    }
    r.imprime();
    if (r.problemas() > 0) {
        std::fprintf(stderr, "importa_clientes: %zu problema(s); nada foi gravado\n",
                     r.problemas());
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
    std::fprintf(stderr, "importa_clientes: saída padrão: erro de escrita: %s%s\n",
                 motivo_do_erro(erro).c_str(), cadastro_gravado ? "; o cadastro foi gravado" : "");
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
    try {
        const int status = importa(a);
        return escreve_resumo(status);
    } catch (const std::bad_alloc &) {
        std::fputs("importa_clientes: memória insuficiente; nada foi gravado\n", stderr);
        return status_falha;
    }
}
