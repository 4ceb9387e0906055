// importa_clientes: adds the clients of a CSV file (either dialect the
// exporter writes, or what a spreadsheet saves) or of a workbook (.xlsx,
// .ods) to the register "clientes.txt" of the current directory. The readers
// (import/import_csv.h, import/import_workbook.h) turn the file into rows
// of typed cells, checked by import/row_checks.h; this file reads the
// options, takes the lock, loads, has the file read and checked, saves and
// gives the status.
//
// It is a run on the register like cad_client: it takes the same lock, loads
// with the same loader and saves with the same safe save. Every row passes the
// inclusion dialogue's rules through the same validation functions; any
// problem in any row and nothing is written.
#include "base/utf8.h"
#include "common/arguments.h"
#include "common/encoding.h"
#include "common/exit_status.h"
#include "common/tool_support.h"
#include "disk/run_lock.h"
#include "disk/safe_rewrite.h"
#include "import/import_csv.h"
#include "import/import_progress.h"
#include "import/import_report.h"
#include "import/row_checks.h"
#include "import/update.h"
#include "register/client_file.h"
#include "workbook/workbook_format.h"
#if defined(CAD_CLIENT_COM_PLANILHAS)
#include "import/import_workbook.h"
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: importa_clientes [--simular] [--atualizar] [--codificacao=NOME] ARQUIVO\n"
    "     (importa_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: importa_clientes [--simular] [--atualizar] [--codificacao=NOME] ARQUIVO\n"
    "Inclui no cadastro \"clientes.txt\" do diretório atual os clientes de\n"
    "ARQUIVO, cada um no seu lugar pelo nome, como a inclusão do cad_client.\n"
    "ARQUIVO é uma pasta de trabalho .xlsx ou .ods, ou um CSV (do exporta_clientes,\n"
    "com ou sem --planilha, ou de uma planilha), reconhecido pelo conteúdo, não\n"
    "pelo nome. As colunas são achadas pelo nome no cabeçalho: codigo, nome, CPF,\n"
    "renda e dn ou data de nascimento, sem distinguir maiúsculas nem acentos; numa\n"
    "pasta, vale a única planilha visível cuja primeira linha tem o cabeçalho\n"
    "(uma planilha oculta nunca é lida).\n"
    "\n"
    "No CSV, o cabeçalho decide antes de qualquer linha: o separador é o que o\n"
    "divide em nomes de colunas (\";\", \",\" ou tabulação); com \";\" ou com o\n"
    "cabeçalho do --planilha (Código;Nome;CPF;Renda;Data de nascimento), a renda\n"
    "tem vírgula decimal (1.500,50 ou R$ 1.500,50), senão ponto decimal (1500.50).\n"
    "O arquivo é UTF-8; noutra codificação, diga qual com --codificacao (sem\n"
    "ela, é recusado no primeiro byte que não é UTF-8). Um arquivo que mistura\n"
    "UTF-8 com outra codificação é recusado. A data é DD/MM/AAAA, com quatro\n"
    "dígitos no ano.\n"
    "\n"
    "Cada linha passa pelas regras da inclusão: código positivo que ainda não\n"
    "existe, nome de até 29 bytes, CPF e data válidos, renda maior que zero.\n"
    "Todo problema é mostrado como ARQUIVO:LINHA: motivo (numa pasta,\n"
    "ARQUIVO: Planilha!D7: motivo); havendo algum, nada é gravado. De cada tipo\n"
    "de problema ou de aviso saem as 20 primeiras linhas e quantas mais houve.\n"
    "\n"
    "  --simular    confere e relata, sem gravar\n"
    "  --atualizar  a linha de um código que o cadastro já tem atualiza esse\n"
    "               cliente; um código novo é um cliente novo; nenhum cliente\n"
    "               é excluído. O código é a identidade do cliente. Só conta o\n"
    "               campo que mudou de fato (CPF pelos 11 dígitos, data pelo\n"
    "               dia, mês e ano, renda também arredondada a centavos como a\n"
    "               planilha mostra, com meio centavo para cima, ou a 15\n"
    "               algarismos, texto também como o exporta_clientes o escreve)\n"
    "               e só ele passa pelas regras. Recusa CPF mascarado e código\n"
    "               repetido no CSV ou no cadastro. Lista cada mudança, cada\n"
    "               cliente novo e os clientes do cadastro que a planilha não\n"
    "               tem. Pede um clientes.txt que exista.\n"
    "               Com a base da exportação (a coluna oculta de --xlsx),\n"
    "               compara também com o cadastro de então: um campo mudado\n"
    "               dos dois lados é conflito (nada é gravado), e um cliente\n"
    "               excluído depois da exportação não volta.\n"
    "  --codificacao=NOME\n"
    "               lê o CSV nessa codificação, e não em UTF-8: windows-1252\n"
    "               (cp1252, o CSV de uma planilha no Windows), iso-8859-1\n"
    "               (latin1), iso-8859-15 (latin9) ou cp850 (ibm850, o do MS-DOS)\n"
    "  --help       mostra este texto e termina\n"
    "\n"
    "Status de saída: 0 clientes incluídos ou atualizados (ou, com --simular,\n"
    "nenhum problema);\n"
    "1 problema no arquivo, cadastro em uso, ilegível ou erro de gravação;\n"
    "2 uso incorreto.\n";

struct argumentos {
    bool simular = false;
    bool atualizar = false;
    const char *csv = nullptr;            // the file to import: CSV or workbook
    std::optional<decodificacao> lida_em; // --codificacao: the CSV's encoding
};

enum id_da_opcao { op_simular, op_atualizar, op_codificacao };

constexpr opcao tabela_de_opcoes[] = {
    {.nome = "--simular", .id = op_simular},
    {.nome = "--atualizar", .id = op_atualizar},
    {.nome = "--codificacao",
     .id = op_codificacao,
     .com_valor = true,
     .valor_apos_igual = true,
     .sem_valor = "--codificacao pede o nome da codificação do CSV",
     .so_uma_vez = "--codificacao dada mais de uma vez"},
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

// The whole file to import; false, said on standard error, when it cannot
// be opened or read.
bool le_arquivo(const char *caminho, std::string &texto) {
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        avisa(regras, "%s: não foi possível abrir: %s", caminho, motivo_do_erro(errno).c_str());
        return false;
    }
    int erro = 0;
    const bool lido = le_arquivo_inteiro(fd, texto, erro);
    close(fd);
    if (!lido) {
        avisa(regras, "%s: erro de leitura: %s", caminho, motivo_do_erro(erro).c_str());
    }
    return lido;
}

// Nothing when the import goes on; else the status to end with, after the
// help or the misuse was written.
std::optional<int> le_opcoes(int argc, char **argv, argumentos &a) {
    std::vector<const char *> operandos;
    const codificacao *nomeada = nullptr;
    const auto toma_opcao = [&a, &nomeada](int id,
                                           const char *valor) -> std::optional<erro_de_uso> {
        if (id == op_simular) {
            a.simular = true;
        } else if (id == op_atualizar) {
            a.atualizar = true;
        } else if (id == op_codificacao && (nomeada = codificacao_de(valor)) == nullptr) {
            return erro_de_uso{codificacao_desconhecida, valor};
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
    if (nomeada != nullptr && !prepara_decodificacao(*nomeada, a.lida_em.emplace())) {
        avisa(regras, "--codificacao=%s: o iconv desta máquina não a lê: %s",
              std::string(nomeada->nome).c_str(), motivo_do_erro(errno).c_str());
        return status_falha;
    }
    return std::nullopt;
}

struct cadastro {
    std::string caminho = arquivo_clientes;
    cli *inicio = nullptr;
    estado_carga carga;
    bool existia = true; // false when there was no register to load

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
        return true;
    case resultado_carga::sem_arquivo:
        c.existia = false;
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

// The folder that holds (or would hold) the register, as an absolute path
// shown escaped: the operator learns where the run looked.
std::string pasta_do_cadastro(const cadastro &c) {
    std::string pasta = diretorio_de(c.caminho);
    if (char *absoluta = realpath(pasta.c_str(), nullptr)) {
        pasta = absoluta;
        std::free(absoluta);
    }
    return texto_visivel(pasta);
}

// Why a file of this kind cannot be imported (with an encoding named, when
// `codificada`), or nothing.
const char *recusa_do_formato(formato_arquivo formato, bool codificada) {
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
        return formato == formato_arquivo::pasta_zip && codificada
                   ? "--codificacao vale só para um CSV: uma pasta de trabalho .xlsx ou .ods "
                     "guarda o texto em UTF-8"
                   : nullptr;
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

// The register's clients no row holds, kept as they are: how many, and the
// first few by code and name; after an export of chosen codes, only how many.
void relata_fora_da_planilha(const atualizacao &at) {
    const std::size_t fora = at.fora_da_planilha();
    if (fora == 0) {
        return;
    }
    if (at.de_escolhidos()) {
        // Never exported, not deleted from the sheet: one line, no names.
        if (fora == 1) {
            std::fputs("a planilha é uma exportação de códigos escolhidos: o outro cliente do "
                       "cadastro não foi exportado e foi mantido\n",
                       stdout);
        } else {
            std::printf("a planilha é uma exportação de códigos escolhidos: os outros %zu clientes "
                        "do cadastro não foram exportados e foram mantidos\n",
                        fora);
        }
        return;
    }
    if (fora == 1) {
        std::fputs("1 cliente do cadastro não está na planilha e foi mantido:\n", stdout);
    } else {
        std::printf("%zu clientes do cadastro não estão na planilha e foram mantidos:\n", fora);
    }
    for (const cli *r : at.alguns_fora_da_planilha()) {
        std::printf("código %d: %s\n", r->codigo, entre_aspas_escapado(r->nome).c_str());
    }
    if (fora > at.alguns_fora_da_planilha().size()) {
        std::printf("e mais %zu\n", fora - at.alguns_fora_da_planilha().size());
    }
}

// The changes and the new clients, each on its line, the clients the sheet
// does not hold, and the counts; after the save, unless simulating.
int atualiza(const argumentos &a, cadastro &c, atualizacao &at, importacao &imp) {
    const bool nada = at.alterados() == 0 && at.incluidos() == 0;
    if (!a.simular && !nada) {
        at.aplica(c.inicio, imp.novos());
        if (!grava_cadastro(c)) {
            return status_falha;
        }
    }
    std::fputs(at.relato().c_str(), stdout);
    relata_fora_da_planilha(at);
    // Before the counts, which close the summary.
    if (at.sem_bases()) {
        std::fputs("a planilha não traz a base da exportação (a coluna oculta de exporta_clientes "
                   "--xlsx): mudanças e exclusões feitas no cadastro depois da exportação não "
                   "podem ser vistas\n",
                   stdout);
    }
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
    if (const char *motivo = recusa_do_formato(formato, a.lida_em.has_value())) {
        r.problema(0, relatorio::da_linha, motivo);
        relata(r);
        return status_falha;
    }
    cadastro c;
    if (!abre_cadastro(c, a.simular)) {
        return status_falha;
    }
    if (a.atualizar && !c.existia) {
        // Most likely the wrong folder: an update would make a new register
        // of the sheet's rows and leave the real one as it was.
        avisa(regras,
              "não há cadastro %s em %s: --atualizar só atualiza um cadastro que existe; "
              "rode na pasta do cadastro (nada foi criado)",
              arquivo_clientes, pasta_do_cadastro(c).c_str());
        return status_falha;
    }
    std::optional<atualizacao> at;
    if (a.atualizar) {
        at.emplace(c.inicio, a.lida_em ? &*a.lida_em : nullptr);
    }
    importacao imp(c.inicio, r, at ? &*at : nullptr);
    le_arquivo_importado(std::move(bruto), formato == formato_arquivo::pasta_zip, imp, andamento,
                         a.lida_em ? &*a.lida_em : nullptr);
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
        if (!c.existia && total > 0) {
            std::printf("%s não existe nesta pasta: seria criado, um cadastro novo\n",
                        arquivo_clientes);
        }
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
    if (!c.existia) {
        std::printf("%s não existia nesta pasta: foi criado, um cadastro novo\n", arquivo_clientes);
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
