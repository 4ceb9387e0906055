// verifica_clientes: checks a client register and reports, one line each,
// what cad_client would not have let in or will silently change: codes that
// are not positive or are held by more than one client, CPFs and dates the
// inclusion would refuse, incomes that are not a positive number, texts with
// no terminator (cut on loading) and bytes at the end that make no whole
// record (dropped by the next save). It only reads the file, so it may run
// while cad_client holds the register; it then sees the last save.
#include "base/utf8.h"
#include "base/validation.h"
#include "common/arguments.h"
#include "common/columns.h"
#include "common/exit_status.h"
#include "common/number_table.h"
#include "common/standard_output.h"
#include "common/tool_support.h"
#include "register/client_file.h"
#include "register/client_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: verifica_clientes [ARQUIVO]  (verifica_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: verifica_clientes [--] [ARQUIVO]\n"
    "Verifica o cadastro de clientes ARQUIVO (\"clientes.txt\" no diretório atual\n"
    "quando omitido) e relata, uma linha cada, os problemas de cada registro:\n"
    "código menor ou igual a zero ou repetido, CPF ou data de nascimento que a\n"
    "inclusão recusaria, renda que não é um número maior que zero, texto sem\n"
    "terminador (o programa o corta) e bytes no fim que não formam um registro\n"
    "(a próxima gravação os descarta). Avisos, que não mudam o status: o mesmo\n"
    "CPF em mais de um cliente, nome que não é UTF-8 válido, nome com U+FFFE ou\n"
    "U+FFFF (não-caracteres) e nome, CPF ou data com caractere de controle\n"
    "(importa_clientes os recusaria).\n"
    "O arquivo só é lido, nunca alterado.\n"
    "\n"
    "  --       o que vem depois é o ARQUIVO, mesmo começando por -\n"
    "  --help   mostra este texto e termina\n"
    "\n"
    "Status de saída: 0 nenhum problema; 1 algum problema; 2 uso incorreto ou\n"
    "arquivo que não pode ser lido.\n";

// No option but --help; the one operand, the register, ends the options. A
// misuse is told by the usage text alone.
constexpr regras_de_argumentos regras = {
    .comando = "verifica_clientes",
    .uso = texto_de_uso,
    .ajuda = texto_de_ajuda,
    .status_de_uso = status_uso,
    .status_ajuda_falhou = status_erro,
    .operandos_por_ultimo = true,
    .maximo_de_operandos = 1,
};

// Sorts by the bytes of the values, lowest first, skipping the bytes that
// every value has alike: a million codes or CPFs in a few passes.
void ordena_valores(std::vector<std::uint64_t> &valores) {
    std::vector<std::uint64_t> auxiliar(valores.size());
    for (int deslocamento = 0; deslocamento < 64; deslocamento += 8) {
        std::size_t posicao[256] = {};
        for (const std::uint64_t v : valores) {
            ++posicao[(v >> deslocamento) & 0xFF];
        }
        if (std::find(std::begin(posicao), std::end(posicao), valores.size()) !=
            std::end(posicao)) {
            continue;
        }
        std::size_t antes = 0;
        for (std::size_t &p : posicao) {
            antes += std::exchange(p, antes);
        }
        for (const std::uint64_t v : valores) {
            auxiliar[posicao[(v >> deslocamento) & 0xFF]++] = v;
        }
        valores.swap(auxiliar);
    }
}

constexpr std::uint32_t sem_grupo = UINT32_MAX;
constexpr std::uint64_t sem_valor = UINT64_MAX; // a record with no CPF to compare

// The records that share a value (a code, the digits of a CPF).
struct repeticoes {
    std::vector<std::uint64_t> valores;              // per record, in file order
    std::vector<std::uint64_t> repetidos;            // sorted, each held twice or more
    std::vector<std::vector<std::uint32_t>> membros; // per repeated value, in file order
    std::vector<std::uint32_t> grupo_de;             // per record: index in `repetidos`
    std::vector<std::uint32_t> primeiro_por_nome;    // per repeated value
};

// The values held by more than one record, sorted.
std::vector<std::uint64_t> repetidos_de(std::vector<std::uint64_t> ordenados) {
    ordena_valores(ordenados);
    std::vector<std::uint64_t> repetidos;
    for (std::size_t i = 1; i < ordenados.size(); ++i) {
        const bool repetido = ordenados[i] == ordenados[i - 1] && ordenados[i] != sem_valor;
        if (repetido && (repetidos.empty() || repetidos.back() != ordenados[i])) {
            repetidos.push_back(ordenados[i]);
        }
    }
    return repetidos;
}

void agrupa(repeticoes &r) {
    r.repetidos = repetidos_de(r.valores);
    r.grupo_de.assign(r.valores.size(), sem_grupo);
    r.membros.resize(r.repetidos.size());
    if (r.repetidos.empty()) {
        return;
    }
    // Nearly every record holds a value of its own: a table of one bit per
    // hash of the repeated values passes most of them over without a search.
    unsigned bits = 6;
    while ((std::size_t{1} << bits) < 8 * r.repetidos.size() && bits < 30) {
        ++bits;
    }
    std::vector<bool> talvez(std::size_t{1} << bits);
    for (const std::uint64_t v : r.repetidos) {
        talvez[espalha(v, bits)] = true;
    }
    for (std::size_t i = 0; i < r.valores.size(); ++i) {
        if (!talvez[espalha(r.valores[i], bits)]) {
            continue;
        }
        const auto achado = std::lower_bound(r.repetidos.begin(), r.repetidos.end(), r.valores[i]);
        if (achado != r.repetidos.end() && *achado == r.valores[i]) {
            const auto g = static_cast<std::uint32_t>(achado - r.repetidos.begin());
            r.grupo_de[i] = g;
            r.membros[g].push_back(static_cast<std::uint32_t>(i));
        }
    }
}

const unsigned char *imagem_do(const std::string &dados, std::uint32_t registro) {
    return reinterpret_cast<const unsigned char *>(dados.data()) +
           std::size_t{registro} * tamanho_imagem;
}

// The list order is by name, equal names in file order; of the records that
// share a code, the query and removal only ever reach the first in it.
void acha_primeiros_por_nome(repeticoes &r, const std::string &dados) {
    for (const auto &membros : r.membros) {
        cli primeiro{};
        decodifica_imagem(imagem_do(dados, membros[0]), primeiro);
        std::uint32_t escolhido = membros[0];
        for (std::size_t k = 1; k < membros.size(); ++k) {
            cli outro{};
            decodifica_imagem(imagem_do(dados, membros[k]), outro);
            if (stricmp(outro.nome, primeiro.nome) < 0) {
                primeiro = outro;
                escolhido = membros[k];
            }
        }
        r.primeiro_por_nome.push_back(escolhido);
    }
}

// What a record shows by itself, one bit each, found while the values are
// gathered, so that the report decodes again only the records it names.
constexpr unsigned codigo_nao_positivo = 1u << 0;
constexpr unsigned nome_sem_fim = 1u << 1;
constexpr unsigned nome_nao_utf8 = 1u << 2; // a warning
constexpr unsigned cpf_sem_fim = 1u << 3;
constexpr unsigned cpf_invalido = 1u << 4;
constexpr unsigned renda_invalida = 1u << 5;
constexpr unsigned dn_sem_fim = 1u << 6;
constexpr unsigned dn_invalida = 1u << 7;
// Warnings: a control character in a text the checks above pass, which the
// importer refuses (a tab typed into a name, say).
constexpr unsigned nome_com_controle = 1u << 8;
constexpr unsigned cpf_com_controle = 1u << 9;
constexpr unsigned dn_com_controle = 1u << 10;
// A warning: U+FFFE or U+FFFF in a name, which the importer refuses.
constexpr unsigned nome_com_nao_caractere = 1u << 11;

std::uint16_t achados_de(const cli &registro, unsigned cortes) {
    unsigned a = 0;
    a |= registro.codigo <= 0 ? codigo_nao_positivo : 0u;
    a |= (cortes & nome_cortado) != 0 ? nome_sem_fim : 0u;
    a |= !utf8_valido(registro.nome) ? nome_nao_utf8 : 0u;
    a |= (cortes & cpf_cortado) != 0 ? cpf_sem_fim : 0u;
    a |= valida_cpf(registro.CPF) == 0 ? cpf_invalido : 0u;
    a |= !std::isfinite(registro.renda) || registro.renda <= 0 ? renda_invalida : 0u;
    a |= (cortes & dn_cortado) != 0 ? dn_sem_fim : 0u;
    a |= !valida_data(registro.dn) ? dn_invalida : 0u;
    const auto controle = [a](const char *texto, unsigned ja_relatado, unsigned aviso) {
        return (a & ja_relatado) == 0 && tem_caractere_de_controle(texto) ? aviso : 0u;
    };
    a |= controle(registro.nome, nome_sem_fim, nome_com_controle);
    a |= (a & nome_sem_fim) == 0 && tem_nao_caractere(registro.nome) ? nome_com_nao_caractere : 0u;
    a |= controle(registro.CPF, cpf_sem_fim | cpf_invalido, cpf_com_controle);
    a |= controle(registro.dn, dn_sem_fim | dn_invalida, dn_com_controle);
    return static_cast<std::uint16_t>(a);
}

struct verificacao {
    std::size_t registros = 0;
    std::size_t sobra = 0;              // bytes after the last whole image
    std::vector<std::uint16_t> achados; // per record
    repeticoes codigos;
    repeticoes cpfs;
};

void coleta_valores(const std::string &dados, verificacao &v) {
    v.registros = dados.size() / tamanho_imagem;
    v.sobra = dados.size() % tamanho_imagem;
    v.codigos.valores.reserve(v.registros);
    v.cpfs.valores.reserve(v.registros);
    v.achados.reserve(v.registros);
    for (std::size_t i = 0; i < v.registros; ++i) {
        cli registro{};
        const unsigned cortes =
            decodifica_imagem(imagem_do(dados, static_cast<std::uint32_t>(i)), registro);
        v.codigos.valores.push_back(static_cast<std::uint32_t>(registro.codigo));
        v.cpfs.valores.push_back(numero_do_cpf(registro.CPF).value_or(sem_valor));
        v.achados.push_back(achados_de(registro, cortes));
    }
    agrupa(v.codigos);
    agrupa(v.cpfs);
    acha_primeiros_por_nome(v.codigos, dados);
}

// "3", "3 e 7", "3, 7 e 12": record numbers counted from 1.
std::string lista_de_registros(const std::vector<std::uint32_t> &membros) {
    std::string lista;
    for (std::size_t k = 0; k < membros.size(); ++k) {
        if (k > 0) {
            lista += k + 1 == membros.size() ? " e " : ", ";
        }
        lista += std::to_string(std::size_t{membros[k]} + 1);
    }
    return lista;
}

class relatorio {
  public:
    explicit relatorio(std::string arquivo) : arquivo_(std::move(arquivo)) {}

    void do_registro(std::size_t i, std::int32_t codigo, const std::string &motivo, bool aviso) {
        saida_.texto += arquivo_ + ": registro " + std::to_string(i + 1) + " (código " +
                        std::to_string(codigo) + "): ";
        conta(motivo, aviso);
    }

    void do_arquivo(const std::string &motivo, bool aviso) {
        saida_.texto += arquivo_ + ": ";
        conta(motivo, aviso);
    }

    // Closes with the summary line; false when the output could not be written.
    bool conclui(std::size_t registros) {
        saida_.texto += arquivo_ + ": " + quantos(registros, "registro", "registros") + ", " +
                        quantos(problemas_, "problema", "problemas") + ", " +
                        quantos(avisos_, "aviso", "avisos") + "\n";
        return descarrega(saida_, true);
    }

    bool falhou() const { return saida_.falhou; }
    int erro() const { return saida_.erro; }
    std::size_t problemas() const { return problemas_; }

  private:
    void conta(const std::string &motivo, bool aviso) {
        saida_.texto += aviso ? "aviso: " + motivo + "\n" : motivo + "\n";
        ++(aviso ? avisos_ : problemas_);
        descarrega(saida_);
    }

    static std::string quantos(std::size_t n, const char *um, const char *varios) {
        if (n == 0 && std::strcmp(um, "registro") != 0) {
            return std::string("nenhum ") + um;
        }
        return std::to_string(n) + " " + (n == 1 ? um : varios);
    }

    std::string arquivo_;
    saida_em_blocos saida_;
    std::size_t problemas_ = 0;
    std::size_t avisos_ = 0;
};

void relata_codigo_repetido(relatorio &rel, const verificacao &v, std::size_t i,
                            std::int32_t codigo) {
    const std::uint32_t g = v.codigos.grupo_de[i];
    if (g == sem_grupo) {
        return;
    }
    const auto &membros = v.codigos.membros[g];
    if (i != membros[0]) {
        rel.do_registro(i, codigo,
                        "código repetido, como no registro " + std::to_string(membros[0] + 1),
                        false);
        return;
    }
    rel.do_registro(i, codigo,
                    "código repetido nos registros " + lista_de_registros(membros) +
                        "; a consulta e a exclusão só alcançam o registro " +
                        std::to_string(std::size_t{v.codigos.primeiro_por_nome[g]} + 1) +
                        ", o primeiro por nome",
                    false);
}

void relata_cpf_repetido(relatorio &rel, const verificacao &v, std::size_t i, const cli &registro) {
    const std::uint32_t g = v.cpfs.grupo_de[i];
    if (g == sem_grupo) {
        return;
    }
    const auto &membros = v.cpfs.membros[g];
    const std::string texto = i != membros[0]
                                  ? "o mesmo CPF do registro " + std::to_string(membros[0] + 1)
                                  : "o CPF " + digitos_cpf(registro.CPF) + " está nos registros " +
                                        lista_de_registros(membros);
    rel.do_registro(i, registro.codigo, texto, true);
}

// What follows the reason of a finding.
enum class depois {
    nada,    // "código não é maior que zero"
    valor,   // the value stored: "CPF inválido: \"123\""
    largura, // the field's width and where the program cuts it
};

// The line one bit of achados_de reports: the name of the field, the reason,
// then what `depois` says.
struct achado {
    unsigned bit;
    coluna onde; // the field it is about
    const char *motivo;
    bool aviso; // a warning leaves the status alone
    depois segue = depois::valor;
};

constexpr const char *recusado_pelo_importador =
    "com caractere de controle, que importa_clientes recusa";

// In the order of the report within each field.
constexpr achado achados[] = {
    {codigo_nao_positivo, col_codigo, "não é maior que zero", false, depois::nada},
    {nome_sem_fim, col_nome, "sem byte zero", false, depois::largura},
    {nome_com_controle, col_nome, recusado_pelo_importador, true},
    {nome_nao_utf8, col_nome, "não é UTF-8 válido", true},
    {nome_com_nao_caractere, col_nome,
     "com U+FFFE ou U+FFFF, que não são caracteres (não-caracteres do Unicode): "
     "importa_clientes o recusa, e o .xlsx do exporta_clientes os escreve como U+FFFD",
     true},
    {cpf_sem_fim, col_cpf, "sem byte zero", false, depois::largura},
    {cpf_invalido, col_cpf, "inválido", false},
    {cpf_com_controle, col_cpf, recusado_pelo_importador, true},
    {renda_invalida, col_renda, "não é um número maior que zero", false},
    {dn_sem_fim, col_dn, "sem byte zero", false, depois::largura},
    {dn_invalida, col_dn, "inválida", false},
    {dn_com_controle, col_dn, recusado_pelo_importador, true},
};

// The bytes of the field in the record image (the code and the income have
// no terminator to lack).
std::size_t largura_do_campo(coluna c) {
    switch (c) {
    case col_nome:
        return sizeof cli::nome;
    case col_cpf:
        return sizeof cli::CPF;
    case col_dn:
        return sizeof cli::dn;
    case col_codigo:
    case col_renda:
    case total_colunas:
        break;
    }
    return 0;
}

// The field's value as the report shows it: a text between quotes, escaped.
std::string valor_do_campo(const cli &registro, coluna c) {
    switch (c) {
    case col_codigo:
        return std::to_string(registro.codigo);
    case col_nome:
        return entre_aspas_escapado(registro.nome);
    case col_cpf:
        return entre_aspas_escapado(registro.CPF);
    case col_renda: {
        char renda[40];
        std::snprintf(renda, sizeof renda, "%g", registro.renda);
        return renda;
    }
    case col_dn:
        return entre_aspas_escapado(registro.dn);
    case total_colunas:
        break;
    }
    return "";
}

std::string mensagem(const achado &a, const cli &registro) {
    std::string texto = std::string(colunas[a.onde].extenso) + " " + a.motivo;
    switch (a.segue) {
    case depois::nada:
        break;
    case depois::valor:
        texto += ": " + valor_do_campo(registro, a.onde);
        break;
    case depois::largura: {
        const std::size_t largura = largura_do_campo(a.onde);
        texto += " nos " + std::to_string(largura) + " bytes do campo: o programa o corta em " +
                 std::to_string(largura - 1) + " bytes";
        break;
    }
    }
    return texto;
}

// What the bits `a` of record `i` say about the field `c`.
void relata_campo(relatorio &rel, std::size_t i, const cli &registro, std::uint16_t a, coluna c) {
    for (const achado &x : achados) {
        if (x.onde == c && (a & x.bit) != 0) {
            rel.do_registro(i, registro.codigo, mensagem(x, registro), x.aviso);
        }
    }
}

void relata_registro(relatorio &rel, const verificacao &v, std::size_t i, const cli &registro) {
    const std::uint16_t a = v.achados[i];
    relata_campo(rel, i, registro, a, col_codigo);
    relata_codigo_repetido(rel, v, i, registro.codigo);
    relata_campo(rel, i, registro, a, col_nome);
    relata_campo(rel, i, registro, a, col_cpf);
    relata_cpf_repetido(rel, v, i, registro);
    relata_campo(rel, i, registro, a, col_renda);
    relata_campo(rel, i, registro, a, col_dn);
}

int verifica(const char *caminho, const std::string &dados) {
    verificacao v;
    coleta_valores(dados, v);
    relatorio rel(caminho);
    for (std::size_t i = 0; i < v.registros && !rel.falhou(); ++i) {
        if (v.achados[i] == 0 && v.codigos.grupo_de[i] == sem_grupo &&
            v.cpfs.grupo_de[i] == sem_grupo) {
            continue;
        }
        cli registro{};
        decodifica_imagem(imagem_do(dados, static_cast<std::uint32_t>(i)), registro);
        relata_registro(rel, v, i, registro);
    }
    if (v.sobra != 0) {
        rel.do_arquivo(std::to_string(v.sobra) +
                           " bytes no fim não formam um registro de 72 bytes: a próxima "
                           "gravação os descarta",
                       false);
    }
    if (!rel.conclui(v.registros)) {
        avisa(regras, "saída padrão: erro de escrita: %s", motivo_do_erro(rel.erro()).c_str());
        return status_erro;
    }
    return rel.problemas() == 0 ? status_ok : status_problema;
}

int verifica_arquivo(const char *caminho) {
    std::string motivo;
    const int fd = abre_cadastro_leitura(caminho, motivo);
    if (fd < 0) {
        avisa(regras, "%s: %s", caminho, motivo.c_str());
        return status_erro;
    }
    std::string dados;
    int erro = 0;
    bool lido = false;
    try {
        lido = le_arquivo_inteiro(fd, dados, erro);
    } catch (const std::bad_alloc &) {
        erro = ENOMEM;
    }
    close(fd);
    if (!lido) {
        avisa(regras, "%s: erro de leitura: %s", caminho, motivo_do_erro(erro).c_str());
        return status_erro;
    }
    if (dados.size() / tamanho_imagem >= sem_grupo) {
        avisa(regras, "%s: registros demais", caminho);
        return status_erro;
    }
    return verifica(caminho, dados);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> arquivo;
    const auto sem_opcoes = [](int, const char *) { return std::optional<erro_de_uso>{}; };
    if (const auto fim = le_argumentos(regras, argc, argv, sem_opcoes, arquivo)) {
        return *fim;
    }
    try {
        return verifica_arquivo(arquivo.empty() ? arquivo_clientes : arquivo[0]);
    } catch (const std::bad_alloc &) {
        avisa(regras, "memória insuficiente");
        return status_erro;
    }
}
