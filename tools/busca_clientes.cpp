// busca_clientes: finds clients by part of the name, without regard to case
// or accents, or by the digits of the CPF, and prints them as the general
// report does, in list order. It reads the last saved register with the
// program's own loader and never writes or locks it.
#include "base/validation.h"
#include "common/arguments.h"
#include "common/exit_status.h"
#include "common/name_search.h"
#include "common/standard_output.h"
#include "common/tool_support.h"
#include "register/client_file.h"
#include "register/client_list.h"
#include "register/report_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *texto_de_uso =
    "Uso: busca_clientes [--mascara-cpf] TEXTO\n"
    "     busca_clientes [--mascara-cpf] --cpf DIGITOS  (busca_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: busca_clientes [--mascara-cpf] [--] TEXTO\n"
    "     busca_clientes [--mascara-cpf] --cpf DIGITOS\n"
    "Procura no cadastro \"clientes.txt\" do diretório atual os clientes cujo nome\n"
    "contém TEXTO, sem distinguir maiúsculas de minúsculas nem acentos (\"erica\"\n"
    "acha \"Érica\", \"CONCEICAO\" acha \"Conceição\"), ou, com --cpf, os clientes\n"
    "cujo CPF tem exatamente os 11 dígitos dados, com ou sem pontos e traço.\n"
    "Mostra cada um numa linha, na forma do relatório geral e na ordem da lista\n"
    "(por nome), e depois quantos achou. O arquivo só é lido, nunca alterado.\n"
    "\n"
    "  --cpf DIGITOS   procura pelo CPF em vez do nome\n"
    "  --mascara-cpf   mostra o CPF como ***.444.777-** (só os seis do meio)\n"
    "  --              o que vem depois é o TEXTO, mesmo começando por -\n"
    "  --help          mostra este texto e termina\n"
    "\n"
    "Status de saída: 0 algum cliente achado; 1 nenhum; 2 uso incorreto ou\n"
    "cadastro que não pode ser lido.\n";

struct pedido {
    bool com_cpf_mascarado = false;
    bool por_cpf = false;
    std::string procurado; // the folded TEXTO, or the 11 digits of the CPF
};

enum id_da_opcao { op_mascara_cpf, op_cpf };

constexpr opcao tabela_de_opcoes[] = {
    {.nome = "--mascara-cpf", .id = op_mascara_cpf},
    {.nome = "--cpf",
     .id = op_cpf,
     .com_valor = true,
     .valor_apos_igual = true,
     .sem_valor = "--cpf pede os dígitos do CPF",
     .so_uma_vez = "--cpf dado mais de uma vez"},
};

// Options and the TEXTO in any order, until "--"; how many TEXTOs there may
// be depends on --cpf, so they are counted once all were read.
constexpr regras_de_argumentos regras = {
    .comando = "busca_clientes",
    .uso = texto_de_uso,
    .ajuda = texto_de_ajuda,
    .status_de_uso = status_uso,
    .status_ajuda_falhou = status_erro,
    .opcoes = tabela_de_opcoes,
    .opcao_desconhecida = "opção desconhecida (um TEXTO que começa por - vai depois de --)",
    .mostra_opcao_desconhecida = false,
};

// The CPF sought may be written with dots, a dash, a slash or blanks
// between its digits; anything else is a mistake.
bool cpf_procurado(std::string_view argumento, std::string &digitos) {
    if (argumento.find_first_not_of("0123456789.-/ ") != std::string_view::npos) {
        return false;
    }
    digitos = digitos_cpf(argumento);
    return digitos.size() == 11;
}

// What is sought, from the one TEXTO or the value of --cpf (null when not
// given); nothing when it is right, else the misuse.
std::optional<erro_de_uso> procurado(const std::vector<const char *> &textos, const char *cpf,
                                     pedido &p) {
    if (cpf != nullptr) {
        p.por_cpf = true;
        if (!textos.empty()) {
            return erro_de_uso{"--cpf não se combina com um TEXTO"};
        }
        if (!cpf_procurado(cpf, p.procurado)) {
            return erro_de_uso{"o CPF procurado deve ter exatamente 11 dígitos"};
        }
        return std::nullopt;
    }
    if (textos.size() != 1) {
        // None: the usage text alone.
        return erro_de_uso{textos.empty() ? nullptr
                                          : "um TEXTO só (um nome com espaços vai entre aspas)"};
    }
    if (*textos[0] == '\0') {
        return erro_de_uso{"TEXTO vazio"};
    }
    texto_dobrado dobrado;
    dobra_texto(textos[0], dobrado);
    p.procurado = dobrado.bytes;
    return std::nullopt;
}

// Reads the arguments into `p`: nothing when the search goes on, else the
// status to end with, after the help or the misuse was written.
std::optional<int> le_pedido(int argc, char **argv, pedido &p) {
    const char *cpf = nullptr;
    const auto toma_opcao = [&p, &cpf](int id, const char *valor) -> std::optional<erro_de_uso> {
        if (id == op_mascara_cpf) {
            p.com_cpf_mascarado = true;
        } else if (id == op_cpf) {
            cpf = valor;
        }
        return std::nullopt;
    };
    std::vector<const char *> textos;
    if (const auto fim = le_argumentos(regras, argc, argv, toma_opcao, textos)) {
        return fim;
    }
    if (const auto erro = procurado(textos, cpf, p)) {
        return relata_erro_de_uso(regras, *erro);
    }
    return std::nullopt;
}

bool procura(const pedido &p, const cli &registro, texto_dobrado &nome) {
    if (p.por_cpf) {
        return digitos_cpf(registro.CPF) == p.procurado;
    }
    dobra_texto(registro.nome, nome);
    return contem_texto(nome, p.procurado);
}

void acrescenta_linha(std::string &saida, const cli &registro, bool com_cpf_mascarado) {
    char linha[tamanho_linha_relatorio];
    std::size_t n = 0;
    if (com_cpf_mascarado) {
        cli mascarado = registro;
        const std::string cpf = mascara_cpf(registro.CPF);
        std::memset(mascarado.CPF, 0, sizeof mascarado.CPF);
        cpf.copy(mascarado.CPF, sizeof mascarado.CPF - 1);
        n = formata_linha_relatorio(mascarado, linha);
    } else {
        n = formata_linha_relatorio(registro, linha);
    }
    saida.append(linha, n);
    saida += '\n';
}

std::string quantos_achados(std::size_t n) {
    if (n == 0) {
        return "Nenhum cliente encontrado\n";
    }
    return std::to_string(n) + (n == 1 ? " cliente encontrado\n" : " clientes encontrados\n");
}

int busca(const pedido &p, const cli *inicio) {
    saida_em_blocos saida;
    texto_dobrado nome;
    std::size_t achados = 0;
    for (const cli *aux = inicio; aux != nullptr && !saida.falhou; aux = aux->prox) {
        if (procura(p, *aux, nome)) {
            ++achados;
            acrescenta_linha(saida.texto, *aux, p.com_cpf_mascarado);
            descarrega(saida);
        }
    }
    saida.texto += quantos_achados(achados);
    if (!descarrega(saida, true)) {
        avisa(regras, "saída padrão: erro de escrita: %s", motivo_do_erro(saida.erro).c_str());
        return status_erro;
    }
    return achados > 0 ? status_ok : status_nenhum_achado;
}

} // namespace

int main(int argc, char **argv) {
    pedido p;
    if (const auto fim = le_pedido(argc, argv, p)) {
        return *fim;
    }
    cli *inicio = nullptr;
    estado_carga estado;
    int status = status_erro;
    switch (le_clientes(arquivo_clientes, inicio, estado)) {
    case resultado_carga::carregado:
        status = busca(p, inicio);
        break;
    case resultado_carga::sem_arquivo:
    case resultado_carga::ilegivel:
        avisa(regras, "%s: %s", arquivo_clientes,
              motivo_da_carga(estado, "não foi possível ler: ").c_str());
        break;
    case resultado_carga::sem_memoria:
        avisa(regras, "%s: memória insuficiente", arquivo_clientes);
        break;
    }
    desaloca_tudo(inicio);
    return status;
}
