#include "dialogues.h"

#include "console/console.h"
#include "main_menu.h"
#include "report_line.h"
#include "validation.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using console::escreve;

bool eh_letra(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool eh_branco_atol(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Storage for the new record; while there is none the operator chooses
// between ending the program (s) and trying again (any other key).
cli *obtem_registro(cli *&inicio) {
    for (;;) {
        if (cli *novo = novo_cliente()) {
            return novo;
        }
        console::clrscr();
        escreve("\nErro na alocacao de memoria\n");
        escreve("Deseja finalizar o programa? 's' ou 'n'\t");
        if (console::getch() == 's') {
            finalize(inicio);
        }
    }
}

void le_codigo(cli &novo, cli *inicio, char (&temp)[50]) {
    bool valido = true;
    do {
        valido = true;
        escreve("\nDigite o codigo do cliente\t");
        console::gets(temp, sizeof temp);
        if (eh_letra(static_cast<unsigned char>(temp[0]))) {
            escreve("Erro");
            continue;
        }
        const auto codigo = codigo_digitado(temp);
        if (!codigo || *codigo <= 0) {
            continue;
        }
        if (busca_codigo(inicio, *codigo) != nullptr) {
            escreve("\nCodigo jah existe");
        } else {
            valido = false;
            novo.codigo = *codigo;
        }
    } while (valido);
}

void le_cpf(cli &novo, char (&temp)[50]) {
    bool valido = false;
    do {
        escreve("\nDigite o CPF do cliente\t\t");
        console::gets(temp, sizeof temp);
        if (valida_cpf(temp) != 0) {
            valido = true;
            std::strcpy(novo.CPF, temp);
        } else {
            escreve("\nCPF invalido");
        }
    } while (!valido);
}

void le_renda(cli &novo) {
    bool valido = true;
    do {
        escreve("\nDigite a Renda do cliente\t");
        const auto x = console::le_real();
        if (x && *x > 0.0) {
            novo.renda = *x;
            valido = false;
        } else {
            escreve("\nValor invalido");
        }
    } while (valido);
}

void le_data(cli &novo, char (&temp)[50]) {
    bool valido = false;
    do {
        escreve("\nDigite Data de Nascimento do cliente\n\t");
        console::gets(temp, sizeof temp);
        valido = valida_data(temp);
        if (valido) {
            std::strcpy(novo.dn, temp);
        } else {
            escreve("\nData invalida");
        }
    } while (!valido);
}

// The record the code names, or null; a line that holds no code names none.
cli *cliente_do_codigo(cli *inicio) {
    escreve("\nCODIGO:\t");
    const auto codigo = console::le_inteiro();
    return codigo ? busca_codigo(inicio, *codigo) : nullptr;
}

} // namespace

std::optional<std::int32_t> codigo_digitado(const char *temp) {
    while (eh_branco_atol(*temp)) {
        ++temp;
    }
    const bool negativo = *temp == '-';
    if (*temp == '+' || *temp == '-') {
        ++temp;
    }
    std::int64_t valor = 0;
    for (; *temp >= '0' && *temp <= '9'; ++temp) {
        valor = valor * 10 + (*temp - '0');
        if (valor > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) {
            return std::nullopt;
        }
    }
    valor = negativo ? -valor : valor;
    if (valor > std::numeric_limits<std::int32_t>::max() ||
        valor < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(valor);
}

void inclusao(cli *&inicio) {
    escreve("\n\tINCLUSAO:\n\n");
    // Owned here until it is linked: a run that ends mid-dialogue releases it.
    std::unique_ptr<cli, void (*)(cli *)> novo(obtem_registro(inicio), libera_cliente);
    char temp[50];
    le_codigo(*novo, inicio, temp);
    escreve("\nDigite o Nome do cliente\t");
    console::gets(novo->nome, sizeof novo->nome);
    le_cpf(*novo, temp);
    le_renda(*novo);
    le_data(*novo, temp);
    insere_ordenado(inicio, novo.release());
    escreve("Cliente cadastrado");
}

void consulta(cli *inicio) {
    escreve("\n\tCONSULTA:\n\n");
    const cli *aux = cliente_do_codigo(inicio);
    if (aux == nullptr) {
        escreve("\nCodigo nao existe");
        return;
    }
    escreve("\nCodigo\t");
    console::escreve_inteiro(aux->codigo);
    escreve("\t");
    console::escreve_campo(aux->nome);
    escreve("\nCPF\t");
    console::escreve_campo(aux->CPF);
    escreve("\nD. N.\t");
    console::escreve_campo(aux->dn);
    escreve("\nRenda\t");
    console::escreve_real(aux->renda);
}

void exclusao(cli *&inicio) {
    escreve("\n\tEXCLUSAO:\n\n");
    cli *aux = cliente_do_codigo(inicio);
    if (aux == nullptr) {
        escreve("\nCodigo nao existe");
        return;
    }
    exclui(inicio, aux);
    escreve("\nCliente Excluido");
}

void lista_nome_cpf(cli *inicio) {
    int letra = 0;
    do {
        escreve("\n\tListar NOME e CPF:\nTecle a primeira letra\t");
        letra = console::getche();
    } while (!eh_letra(letra));
    const int procurada = std::toupper(letra);
    for (const cli *aux = inicio; aux != nullptr; aux = aux->prox) {
        if (std::toupper(static_cast<unsigned char>(aux->nome[0])) == procurada) {
            escreve("\nNome:  ");
            console::escreve_campo(aux->nome);
            escreve("\tCPF: ");
            console::escreve_campo(aux->CPF);
        }
    }
}

void relatorio_geral(cli *inicio) {
    escreve("\n\tRELATORIO GERAL:\n");
    // Each line is formatted straight into the console's buffer.
    for (const cli *aux = inicio; aux != nullptr; aux = aux->prox) {
        char *linha = console::reserva(1 + tamanho_linha_relatorio);
        if (linha == nullptr) {
            return; // the console is gone: nothing more would be shown
        }
        linha[0] = '\n';
        console::avanca(1 + formata_linha_relatorio(*aux, linha + 1));
    }
}
