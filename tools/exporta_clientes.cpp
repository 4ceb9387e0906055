// exporta_clientes: writes a client register as CSV, for a spreadsheet or a
// program. It reads the file with the same record image code as cad_client,
// in file order, and never writes, locks or replaces it: a run of cad_client
// in the same directory is not disturbed.
//
// Two dialects (see csv.h): RFC 4180, a faithful copy (bytes as stored,
// incomes exact), and --planilha, for a pt-BR spreadsheet. With -o the CSV
// goes to a file of mode 0600 that appears whole or not at all. --xlsx -o
// writes a workbook instead (xlsx_export.h), where the build has
// libxlsxwriter.
#include "base/content_hash.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "base/validation.h"
#include "common/arguments.h"
#include "common/code_selection.h"
#include "common/csv.h"
#include "common/exit_status.h"
#include "common/export_base.h"
#include "common/progress.h"
#include "common/standard_output.h"
#include "common/tool_support.h"
#include "disk/safe_rewrite.h"
#include "register/client_file.h"
#include "xlsx/xlsx_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: exporta_clientes [--planilha] [--mascara-cpf] [--codigo N]...\n"
    "                      [-o SAIDA.csv] [ARQUIVO]\n"
    "     exporta_clientes --xlsx [--mascara-cpf] [--codigo N]... -o SAIDA.xlsx\n"
    "                      [ARQUIVO]  (exporta_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: exporta_clientes [OPÇÕES] [ARQUIVO]\n"
    "Escreve em CSV, ou numa planilha .xlsx, os clientes do cadastro ARQUIVO\n"
    "(\"clientes.txt\" no diretório atual quando omitido), na ordem do arquivo.\n"
    "O cadastro só é lido, nunca alterado. Sem -o, o CSV vai para a saída padrão.\n"
    "\n"
    "  --xlsx           grava uma pasta de trabalho .xlsx (exige -o), que o\n"
    "                   LibreOffice e o Excel abrem sem diálogo de importação:\n"
    "                   código e renda como números, nome e CPF como texto,\n"
    "                   data de nascimento como data; uma renda com mais de 15\n"
    "                   algarismos significativos vai como texto; uma coluna\n"
    "                   oculta guarda cada linha como exportada (a base de\n"
    "                   importa_clientes --atualizar); não a altere\n"
    "  --planilha       para abrir com dois cliques numa planilha em português:\n"
    "                   UTF-8 com marca de ordem, ';' entre campos, vírgula\n"
    "                   decimal, CPF de 11 dígitos como 000.000.000-00, e ' antes\n"
    "                   de uma célula que comece com = + - @ ou '; entre aspas\n"
    "                   toda célula com , ; aspas, tabulação ou quebra de linha\n"
    "  --mascara-cpf    mostra só os seis dígitos do meio do CPF: ***.444.777-**\n"
    "  --codigo N       só o cliente de código N (pode repetir)\n"
    "  -o SAIDA         grava em SAIDA, com permissão 0600 (só o dono lê),\n"
    "                   inteiro ou nada; nunca sobre o próprio cadastro\n"
    "  --help           mostra este texto e termina\n"
    "\n"
    "Sem --planilha nem --xlsx: RFC 4180, cabeçalho codigo,nome,CPF,renda,dn,\n"
    "textos como gravados e renda exata (o menor texto que volta ao mesmo número).\n"
    "\n"
    "Status de saída: 0 exportado; 1 cadastro ausente ou ilegível, código não\n"
    "encontrado ou erro de escrita; 2 uso incorreto.\n";

struct opcoes {
    dialeto_csv dialeto = dialeto_csv::rfc4180;
    bool xlsx = false;
    bool com_cpf_mascarado = false;
    std::vector<std::int32_t> codigos; // empty: every client
    const char *saida = nullptr;       // null: standard output
    const char *cadastro = arquivo_clientes;
};

enum id_da_opcao { op_planilha, op_xlsx, op_mascara_cpf, op_codigo, op_saida };

constexpr opcao tabela_de_opcoes[] = {
    {.nome = "--planilha", .id = op_planilha},
    {.nome = "--xlsx", .id = op_xlsx},
    {.nome = "--mascara-cpf", .id = op_mascara_cpf},
    {.nome = "--codigo", .id = op_codigo, .com_valor = true},
    {.nome = "-o", .id = op_saida, .com_valor = true},
};

// The register is the one operand, and the first ends the options.
constexpr regras_de_argumentos regras = {
    .comando = "exporta_clientes",
    .uso = texto_de_uso,
    .ajuda = texto_de_ajuda,
    .status_de_uso = status_uso,
    .status_ajuda_falhou = status_falha,
    .opcoes = tabela_de_opcoes,
    .operandos_por_ultimo = true,
    .maximo_de_operandos = 1,
    .opcao_desconhecida = "opção desconhecida",
    .falta_valor = "falta o valor de",
    .operando_a_mais = "argumento a mais",
};

// The progress line of a long export, on a terminal (progress.h); ended
// before any message.
progresso andamento;

// The clients between two readings of the progress line's clock: about half
// a millisecond of the CSV export.
constexpr std::uint64_t clientes_por_consulta = 4096;

void inicia_etapa_de_exportacao(const struct stat &cadastro) {
    etapa_progresso(andamento, "exportando",
                    static_cast<std::uint64_t>(cadastro.st_size) / tamanho_imagem,
                    unidade_progresso::clientes, clientes_por_consulta);
}

void relata_erro(const char *caminho, const char *o_que, int erro) {
    encerra_progresso(andamento);
    avisa(regras, "%s: %s: %s", caminho, o_que, motivo_do_erro(erro).c_str());
}

std::optional<erro_de_uso> toma_opcao(opcoes &o, int id, const char *valor) {
    switch (id) {
    case op_planilha:
        o.dialeto = dialeto_csv::planilha;
        break;
    case op_xlsx:
        o.xlsx = true;
        break;
    case op_mascara_cpf:
        o.com_cpf_mascarado = true;
        break;
    case op_codigo: {
        std::int32_t codigo = 0;
        if (!converte_codigo_exato(valor, codigo)) {
            return erro_de_uso{"código inválido", valor};
        }
        o.codigos.push_back(codigo);
        break;
    }
    case op_saida:
        if (valor[0] == '\0') {
            return erro_de_uso{"nome de saída vazio", "-o"};
        }
        o.saida = valor;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Nothing when the export goes on; else the status to end with, after the
// help or the misuse was written.
std::optional<int> le_opcoes(int argc, char **argv, opcoes &o) {
    std::vector<const char *> operandos;
    const auto fim = le_argumentos(
        regras, argc, argv, [&o](int id, const char *valor) { return toma_opcao(o, id, valor); },
        operandos);
    if (fim) {
        return fim;
    }
    if (!operandos.empty()) {
        o.cadastro = operandos[0];
    }
    // A workbook is a file, never a stream; and it has no dialect.
    if (o.xlsx && o.saida == nullptr) {
        return relata_erro_de_uso(regras, {"--xlsx exige -o SAIDA.xlsx", nullptr});
    }
    if (o.xlsx && o.dialeto == dialeto_csv::planilha) {
        return relata_erro_de_uso(regras, {"--xlsx e --planilha não combinam", nullptr});
    }
    return std::nullopt;
}

// Where the rows go: standard output, or the replacement of the -o file.
struct saida_das_linhas {
    substituicao *s = nullptr;

    bool escreve(std::string_view texto) {
        return s == nullptr ? escreve_saida(texto)
                            : escreve_substituicao(*s, texto.data(), texto.size());
    }
};

// Tells each code asked for that no record holds; true when there is none.
bool todos_encontrados(const selecao &s, const char *caminho) {
    const std::vector<std::int32_t> faltam = s.nao_encontrados();
    for (const std::int32_t codigo : faltam) {
        avisa(regras, "%s: código %d não encontrado", caminho, static_cast<int>(codigo));
    }
    return faltam.empty();
}

void avisa_texto_trocado(std::size_t clientes) {
    if (clientes > 0) {
        avisa(regras,
              "aviso: %zu cliente(s) com texto que não é UTF-8 "
              "válido; os bytes inválidos foram escritos como U+FFFD",
              clientes);
    }
}

// Texts written as stored that are not UTF-8 (RFC 4180): how the file reads
// back. Alone, every byte is a character of iso-8859-1, which reads them back
// as they are; beside texts in UTF-8, no single encoding reads the file, and
// the importer refuses it.
void avisa_fora_do_utf8(std::size_t clientes, bool com_utf8) {
    if (clientes == 0) {
        return;
    }
    if (!com_utf8) {
        avisa(regras,
              "aviso: %zu cliente(s) com texto que não é UTF-8 válido, escrito como está "
              "gravado; para ler o arquivo de volta: importa_clientes --codificacao=iso-8859-1 "
              "(ou a codificação em que o texto foi digitado, como cp850 ou windows-1252)",
              clientes);
        return;
    }
    avisa(regras,
          "aviso: %zu cliente(s) com texto que não é UTF-8 válido, escrito como está gravado, "
          "ao lado de texto em UTF-8: nenhuma --codificacao lê este arquivo de volta, e "
          "importa_clientes recusa um CSV que mistura as duas codificações; exporte com --xlsx "
          "(ou --planilha), que escreve esses bytes como U+FFFD",
          clientes);
}

class exportador {
  public:
    explicit exportador(const opcoes &o) : o_(o), selecao_(o.codigos) {
        std::string cabecalho;
        if (o_.dialeto == dialeto_csv::planilha) {
            cabecalho = marca_de_ordem;
            cabecalho += cabecalho_planilha;
        } else {
            cabecalho = cabecalho_rfc4180;
        }
        cabecalho += "\r\n";
        abre_espaco();
        cabecalho.copy(bloco_.data(), cabecalho.size());
        usado_ = cabecalho.size();
    }

    // False when a write failed.
    bool acrescenta(const cli &registro, const comprimentos_texto &comprimentos,
                    saida_das_linhas &d) {
        if (!selecao_.escolhido(registro.codigo)) {
            return true;
        }
        abre_espaco();
        acrescenta_registro(registro, comprimentos);
        // The rows asked for by code wait until every code was found: an
        // unknown code writes nothing.
        if (usado_ < limite_do_bloco || !o_.codigos.empty()) {
            return true;
        }
        return termina(d);
    }

    bool termina(saida_das_linhas &d) {
        const bool ok = d.escreve(std::string_view(bloco_.data(), usado_));
        usado_ = 0;
        return ok;
    }

    const selecao &selecionados() const { return selecao_; }
    std::size_t com_texto_trocado() const { return com_texto_trocado_; }
    std::size_t nao_utf8() const { return nao_utf8_; }
    // Whether some text written as it is stored holds a character of more
    // than one byte in UTF-8: beside texts that are not UTF-8, the file then
    // mixes two encodings.
    bool tem_utf8() const { return tem_utf8_; }

  private:
    // A quarter of the pipe (alarga_tubo_da_saida): the reader drains one
    // block while the next is formed.
    static constexpr std::size_t limite_do_bloco = std::size_t{256} * 1024;
    // More than the longest row: every text at three bytes a byte (U+FFFD),
    // doubled by quoting, and the longest income.
    static constexpr std::size_t maior_linha =
        16 + espaco_da_celula(3 * sizeof(cli::nome)) + espaco_da_celula(3 * sizeof(cli::CPF)) +
        espaco_da_renda + espaco_da_celula(3 * sizeof(cli::dn)) + 8;

    void abre_espaco() {
        if (bloco_.size() < usado_ + maior_linha) {
            bloco_.resize(std::max(bloco_.size() * 2, limite_do_bloco + maior_linha));
        }
    }

    // A spreadsheet shows only UTF-8: in planilha a byte that is not text
    // becomes U+FFFD; in RFC 4180 it passes as stored, and is counted.
    std::string_view texto(std::string_view campo, std::string &copia) {
        const conteudo_utf8 conteudo = classifica_utf8(campo);
        if (conteudo != conteudo_utf8::invalido) {
            tem_utf8_ = tem_utf8_ || conteudo == conteudo_utf8::multibyte;
            return campo;
        }
        if (o_.dialeto != dialeto_csv::planilha) {
            fora_do_utf8_ = true;
            tem_utf8_ = tem_utf8_ || examina_utf8(campo).primeiro_multibyte != std::string::npos;
            return campo;
        }
        copia.clear();
        acrescenta_utf8_valido(copia, campo);
        trocou_ = true;
        return copia;
    }

    std::string_view cpf(const cli &registro, std::size_t comprimento) {
        if (o_.com_cpf_mascarado) {
            cpf_ = mascara_cpf(registro.CPF);
            return cpf_;
        }
        const std::string_view cpf(registro.CPF, comprimento);
        if (o_.dialeto == dialeto_csv::planilha && pontua_cpf(cpf, cpf_com_pontos_)) {
            // As text, so that the leading zeros stay.
            return {cpf_com_pontos_, sizeof cpf_com_pontos_};
        }
        return cpf;
    }

    void acrescenta_registro(const cli &registro, const comprimentos_texto &comprimentos) {
        const dialeto_csv d = o_.dialeto;
        const char sep = separador_de(d);
        trocou_ = false;
        fora_do_utf8_ = false;
        char *p = bloco_.data() + usado_;
        // A code is digits and a sign, never quoted; a negative one is led by
        // ' in planilha, as escreve_celula leads any cell that begins with -.
        if (d == dialeto_csv::planilha && registro.codigo < 0) {
            *p++ = '\'';
        }
        p = std::to_chars(p, p + 16, registro.codigo).ptr;
        *p++ = sep;
        p = escreve_celula(p, texto({registro.nome, comprimentos.nome}, copia_), d);
        *p++ = sep;
        p = escreve_celula(p, texto(cpf(registro, comprimentos.CPF), copia_), d);
        *p++ = sep;
        p = escreve_renda(p, registro.renda, d);
        *p++ = sep;
        p = escreve_celula(p, texto({registro.dn, comprimentos.dn}, copia_), d);
        *p++ = '\r';
        *p++ = '\n';
        usado_ = static_cast<std::size_t>(p - bloco_.data());
        com_texto_trocado_ += trocou_ ? 1 : 0;
        nao_utf8_ += fora_do_utf8_ ? 1 : 0;
    }

    const opcoes &o_;
    selecao selecao_;
    std::vector<char> bloco_; // the rows not yet written
    std::size_t usado_ = 0;
    std::string copia_;
    std::string cpf_;
    char cpf_com_pontos_[tamanho_cpf_pontuado];
    bool trocou_ = false;
    bool fora_do_utf8_ = false;
    bool tem_utf8_ = false;
    std::size_t com_texto_trocado_ = 0;
    std::size_t nao_utf8_ = 0;
};

int abre_cadastro(const char *caminho, struct stat &st) {
    std::string motivo;
    const int fd = abre_cadastro_leitura(caminho, motivo, &st);
    if (fd < 0) {
        avisa(regras, "%s: %s", caminho, motivo.c_str());
    }
    return fd;
}

// An export must never take the place of a register: not the one being read
// (whatever name reaches it), nor any file named like one; and it only ever
// replaces a regular file (never a directory, a FIFO or a device).
bool saida_permitida(const char *saida, const struct stat &cadastro) {
    std::string resolvido;
    if (!resolve_ligacoes(saida, resolvido)) {
        resolvido = saida;
    }
    if (nome_de(resolvido) == arquivo_clientes || nome_de(saida) == arquivo_clientes) {
        avisa(regras, "%s: a saída não pode se chamar %s", saida, arquivo_clientes);
        return false;
    }
    struct stat st {};
    if (stat(saida, &st) != 0) {
        return true; // a new file, or a failure the creation reports
    }
    if (st.st_dev == cadastro.st_dev && st.st_ino == cadastro.st_ino) {
        avisa(regras, "%s: é o próprio cadastro", saida);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        avisa(regras, "%s: a saída %s", saida,
              S_ISDIR(st.st_mode) ? "é um diretório" : "não é um arquivo comum");
        return false;
    }
    return true;
}

// The directory of the output is synced after the rename, which needs it
// open for reading: in one the user may write but not read, the export would
// be put in place and then reported failed. Refused before anything is
// written.
bool diretorio_da_saida_legivel(const char *saida) {
    std::string alvo;
    if (!resolve_ligacoes(saida, alvo)) {
        return true; // a chain of links the creation reports
    }
    const std::string diretorio = diretorio_de(alvo);
    const int fd = open(diretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        relata_erro(diretorio.c_str(), "não foi possível abrir o diretório da saída", errno);
        return false;
    }
    close(fd);
    return true;
}

// A final image shorter than 72 bytes is dropped, as cad_client drops it.
// The file is read in large blocks and the rows go out in blocks, so a large
// register costs few system calls and little memory.
int exporta(const char *caminho, int fd, exportador &e, saida_das_linhas &d) {
    const char *onde = d.s == nullptr ? "saída padrão" : d.s->alvo.c_str();
    // On the heap: the reader's block is 128 KiB.
    const auto leitor = std::make_unique<leitor_de_imagens>(fd);
    std::uint64_t lidos = 0;
    while (const unsigned char *imagem = leitor->proxima()) {
        cli registro; // every field but `prox` comes from the image; no zeroing
        comprimentos_texto comprimentos;
        decodifica_imagem(imagem, registro, comprimentos);
        if (!e.acrescenta(registro, comprimentos, d)) {
            relata_erro(onde, "erro de escrita", d.s ? d.s->erro : errno);
            return status_falha;
        }
        avanca_progresso(andamento, ++lidos);
    }
    conclui_etapa(andamento, lidos);
    encerra_progresso(andamento);
    if (leitor->erro() != 0) {
        relata_erro(caminho, "erro de leitura", leitor->erro());
        return status_falha;
    }
    if (!todos_encontrados(e.selecionados(), caminho)) {
        return status_falha;
    }
    if (!e.termina(d)) {
        relata_erro(onde, "erro de escrita", d.s ? d.s->erro : errno);
        return status_falha;
    }
    avisa_texto_trocado(e.com_texto_trocado());
    avisa_fora_do_utf8(e.nao_utf8(), e.tem_utf8());
    return status_ok;
}

// Into a pipe, the export outruns its reader: with the default 64 KiB pipe
// each block of rows waits for the reader to wake up and drain it, which
// cost more than the reading itself. One of 1 MiB (the usual limit for a
// user; a refusal leaves the default) lets both run on.
void alarga_tubo_da_saida() {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    }
}

int exporta_para_arquivo(const opcoes &o, const char *caminho, int fd, exportador &e) {
    // The leftovers of an export to this name killed before its rename (none
    // can be in use but by another export to the same name, racing this one).
    if (std::string alvo; resolve_ligacoes(o.saida, alvo)) {
        remove_sobras(diretorio_de(alvo), nome_de(alvo));
    }
    substituicao s;
    const opcoes_substituicao como{.mantem_dono_e_modo = false, .permite_no_lugar = false};
    if (abre_substituicao(o.saida, s, como) != resultado_abertura::aberta) {
        relata_erro(o.saida, "não foi possível criar", s.erro);
        abandona_substituicao(s);
        return status_falha;
    }
    saida_das_linhas d{&s};
    const int status = exporta(caminho, fd, e, d);
    if (status != status_ok) {
        abandona_substituicao(s);
        return status;
    }
    if (!conclui_substituicao(s)) {
        relata_erro(o.saida, "erro de gravação", s.erro);
        return status_falha;
    }
    return status_ok;
}

#ifdef CAD_CLIENT_COM_XLSX
int falha_xlsx_em(const char *saida, const resultado_xlsx &r) {
    avisa(regras, "%s: %s", saida, motivo_xlsx(r).c_str());
    return status_falha;
}

// The content hash of the whole register, as its load computes it, the
// offset left at the start; false on a read error (`erro`).
bool resumo_do_cadastro(int fd, std::uint64_t &valor, int &erro) {
    resumo_conteudo resumo;
    const auto leitor = std::make_unique<leitor_de_imagens>(fd, &resumo);
    while (leitor->proxima() != nullptr) {
    }
    erro = leitor->erro();
    valor = valor_resumo(resumo);
    if (erro == 0 && lseek(fd, 0, SEEK_SET) != 0) {
        erro = errno;
    }
    return erro == 0;
}

// The base column's header, or empty for a masked export: its base would
// undo the mask, and a masked sheet cannot update anyway.
bool cabecalho_da_base_do_livro(const opcoes &o, int fd, const char *caminho,
                                std::string &cabecalho, std::uint64_t &resumo) {
    if (o.com_cpf_mascarado) {
        return true;
    }
    int erro = 0;
    if (!resumo_do_cadastro(fd, resumo, erro)) {
        relata_erro(caminho, "erro de leitura", erro);
        return false;
    }
    cabecalho = cabecalho_da_base(resumo, std::time(nullptr), o.codigos.empty());
    return true;
}

// The workbook, row after row as the register holds the clients; put in the
// target's place only once every row is written and every code asked for
// was found. The register is hashed first, for the base column's header,
// and again as the rows are read: a register that changed in between would
// give rows of a register other than the one the header names.
int exporta_xlsx(const opcoes &o, const char *caminho, int fd, const struct stat &st) {
    // A register past a sheet's rows is refused before anything is written;
    // with --codigo only the rows asked for count.
    if (o.codigos.empty() && static_cast<std::uint64_t>(st.st_size) / tamanho_imagem >
                                 std::uint64_t{clientes_por_folha}) {
        return falha_xlsx_em(o.saida, resultado_xlsx{.falha = falha_xlsx::limite});
    }
    opcoes_xlsx como;
    como.com_cpf_mascarado = o.com_cpf_mascarado;
    std::uint64_t resumo_antes = 0;
    if (!cabecalho_da_base_do_livro(o, fd, caminho, como.cabecalho_base, resumo_antes)) {
        return status_falha;
    }
    exportacao_xlsx x;
    resultado_xlsx r = abre_xlsx(x, o.saida, st, como);
    selecao s(o.codigos);
    resumo_conteudo resumo;
    const auto leitor = std::make_unique<leitor_de_imagens>(fd, &resumo);
    inicia_etapa_de_exportacao(st);
    std::uint64_t lidos = 0;
    while (r.ok()) {
        const unsigned char *imagem = leitor->proxima();
        if (imagem == nullptr) {
            break;
        }
        cli registro;
        comprimentos_texto comprimentos;
        decodifica_imagem(imagem, registro, comprimentos);
        if (s.escolhido(registro.codigo)) {
            r = acrescenta_xlsx(x, registro, comprimentos);
        }
        avanca_progresso(andamento, ++lidos);
    }
    conclui_etapa(andamento, lidos);
    encerra_progresso(andamento);
    if (!r.ok()) {
        abandona_xlsx(x);
        return falha_xlsx_em(o.saida, r);
    }
    if (leitor->erro() != 0) {
        abandona_xlsx(x);
        relata_erro(caminho, "erro de leitura", leitor->erro());
        return status_falha;
    }
    if (!todos_encontrados(s, caminho)) {
        abandona_xlsx(x);
        return status_falha;
    }
    if (!como.cabecalho_base.empty() && valor_resumo(resumo) != resumo_antes) {
        abandona_xlsx(x);
        avisa(regras, "%s: o cadastro mudou durante a exportação; exporte de novo", caminho);
        return status_falha;
    }
    {
        // The library compresses the whole workbook here, telling nothing.
        const vigia_de_gravacao vigia(andamento, "compactando a planilha", x.arquivo.fd);
        r = conclui_xlsx(x);
    }
    if (!r.ok()) {
        return falha_xlsx_em(o.saida, r);
    }
    if (x.avisos.rendas_em_texto > 0) {
        avisa(regras,
              "aviso: %zu renda(s) escrita(s) como texto: não são um "
              "número maior que zero de até 15 algarismos significativos, que a "
              "planilha guarda exato",
              x.avisos.rendas_em_texto);
    }
    avisa_texto_trocado(x.avisos.clientes_com_texto_trocado);
    if (x.avisos.clientes_com_nao_caractere > 0) {
        avisa(regras,
              "aviso: %zu cliente(s) com U+FFFE ou U+FFFF no texto, que não são caracteres "
              "(não-caracteres do Unicode) e que uma planilha não guarda; foram escritos como "
              "U+FFFD",
              x.avisos.clientes_com_nao_caractere);
    }
    return status_ok;
}
#endif

} // namespace

int main(int argc, char **argv) {
    opcoes o;
    if (const auto fim = le_opcoes(argc, argv, o)) {
        return *fim;
    }
#ifndef CAD_CLIENT_COM_XLSX
    if (o.xlsx) {
        // The packages are the ones the configuration found missing.
        avisa(regras, "--xlsx: este exporta_clientes foi compilado sem planilhas .xlsx; "
                      "instale " CAD_CLIENT_PACOTES_XLSX " e compile de novo");
        return status_falha;
    }
#endif
    // A file size limit then fails the write, which is reported, instead of
    // killing the export half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Rows shown on the terminal are their own progress: a line drawn among
    // them would only garble them.
    if (o.saida != nullptr || isatty(STDOUT_FILENO) != 1) {
        inicia_progresso(andamento, "exporta_clientes");
    }
    struct stat st {};
    const int fd = abre_cadastro(o.cadastro, st);
    if (fd < 0) {
        return status_falha;
    }
    if (o.saida != nullptr && !saida_permitida(o.saida, st)) {
        close(fd);
        return status_uso;
    }
    if (o.saida != nullptr && !diretorio_da_saida_legivel(o.saida)) {
        close(fd);
        return status_falha;
    }
#ifdef CAD_CLIENT_COM_XLSX
    if (o.xlsx) {
        const int status = exporta_xlsx(o, o.cadastro, fd, st);
        close(fd);
        return status;
    }
#endif
    if (o.saida == nullptr) {
        alarga_tubo_da_saida();
    }
    inicia_etapa_de_exportacao(st);
    exportador e(o);
    saida_das_linhas saida_padrao;
    const int status = o.saida == nullptr ? exporta(o.cadastro, fd, e, saida_padrao)
                                          : exporta_para_arquivo(o, o.cadastro, fd, e);
    close(fd);
    return status;
}
