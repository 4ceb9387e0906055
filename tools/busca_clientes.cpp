// busca_clientes: finds clients by part of the name, without regard to case
// or accents, or by the digits of the CPF, and prints them as the general
// report does, in list order. It reads the last saved register with the
// program's own loader and never writes or locks it.
#include "client_file.h"
#include "client_list.h"
#include "name_search.h"
#include "report_line.h"
#include "tool_support.h"
#include "validation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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
    bool mascara = false;
    bool por_cpf = false;
    std::string procurado; // the folded TEXTO, or the 11 digits of the CPF
};

int uso_incorreto(const char *motivo) {
    if (motivo != nullptr) {
        std::fprintf(stderr, "busca_clientes: %s\n", motivo);
    }
    std::fputs(texto_de_uso, stderr);
    return status_erro;
}

// The CPF sought may be written with dots, a dash, a slash or blanks
// between its digits; anything else is a mistake.
bool cpf_procurado(std::string_view argumento, std::string &digitos) {
    if (argumento.find_first_not_of("0123456789.-/ ") != std::string_view::npos) {
        return false;
    }
    digitos = digitos_cpf(argumento);
    return digitos.size() == 11;
}

// Reads the arguments into `p`; -1 when they are right, else the exit status.
int le_argumentos(int argc, char **argv, pedido &p) {
    const char *cpf = nullptr;
    const char *texto = nullptr;
    int posicionais = 0;
    bool opcoes = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (opcoes && a == "--help") {
            std::fputs(texto_de_ajuda, stdout);
            return std::fflush(stdout) == 0 ? status_ok : status_erro;
        }
        if (opcoes && a == "--") {
            opcoes = false;
        } else if (opcoes && a == "--mascara-cpf") {
            p.mascara = true;
        } else if (opcoes && (a == "--cpf" || a.starts_with("--cpf="))) {
            if (cpf != nullptr) {
                return uso_incorreto("--cpf dado mais de uma vez");
            }
            if (a == "--cpf" && i + 1 == argc) {
                return uso_incorreto("--cpf pede os dígitos do CPF");
            }
            cpf = a == "--cpf" ? argv[++i] : argv[i] + std::strlen("--cpf=");
        } else if (opcoes && a.size() > 1 && a[0] == '-') {
            return uso_incorreto("opção desconhecida (um TEXTO que começa por - vai depois de --)");
        } else {
            texto = argv[i];
            ++posicionais;
        }
    }
    if (cpf != nullptr) {
        p.por_cpf = true;
        if (posicionais != 0) {
            return uso_incorreto("--cpf não se combina com um TEXTO");
        }
        if (!cpf_procurado(cpf, p.procurado)) {
            return uso_incorreto("o CPF procurado deve ter exatamente 11 dígitos");
        }
        return -1;
    }
    if (posicionais != 1) {
        return uso_incorreto(
            posicionais == 0 ? nullptr : "um TEXTO só (um nome com espaços vai entre aspas)");
    }
    if (*texto == '\0') {
        return uso_incorreto("TEXTO vazio");
    }
    texto_dobrado dobrado;
    dobra_texto(texto, dobrado);
    p.procurado = dobrado.bytes;
    return -1;
}

bool procura(const pedido &p, const cli &registro, texto_dobrado &nome) {
    if (p.por_cpf) {
        return digitos_cpf(registro.CPF) == p.procurado;
    }
    dobra_texto(registro.nome, nome);
    return contem_texto(nome, p.procurado);
}

void acrescenta_linha(std::string &saida, const cli &registro, bool mascara) {
    char linha[tamanho_linha_relatorio];
    std::size_t n = 0;
    if (mascara) {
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
            acrescenta_linha(saida.texto, *aux, p.mascara);
            descarrega(saida);
        }
    }
    saida.texto += quantos_achados(achados);
    if (!descarrega(saida, true)) {
        std::fprintf(stderr, "busca_clientes: saída padrão: erro de escrita: %s\n",
                     motivo_do_erro(saida.erro).c_str());
        return status_erro;
    }
    return achados > 0 ? status_ok : status_achado;
}

} // namespace

int main(int argc, char **argv) {
    pedido p;
    if (const int status = le_argumentos(argc, argv, p); status >= 0) {
        return status;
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
        std::fprintf(stderr, "busca_clientes: %s: %s\n", arquivo_clientes,
                     motivo_da_carga(estado, "não foi possível ler: ").c_str());
        break;
    case resultado_carga::sem_memoria:
        std::fprintf(stderr, "busca_clientes: %s: memória insuficiente\n", arquivo_clientes);
        break;
    }
    desaloca_tudo(inicio);
    return status;
}
