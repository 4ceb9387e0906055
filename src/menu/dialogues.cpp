#include "menu/dialogues.h"

#include "base/validation.h"
#include "console/console.h"
#include "register/report_line.h"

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
// between ending the program (s: null, for the driver to take `finalize`) and
// trying again (any other key).
cli *obtem_registro() {
    for (;;) {
        if (cli *novo = novo_cliente()) {
            return novo;
        }
        console::clrscr();
        escreve("\nErro na alocacao de memoria\n");
        escreve("Deseja finalizar o programa? 's' ou 'n'\t");
        if (console::getch() == 's') {
            return nullptr;
        }
    }
}

// Writes `pergunta` and has `aceita` read the answer, again and again until
// it takes one: `aceita` keeps an answer it takes and returns true, or writes
// why it refuses it (if it says anything) and returns false.
template <typename leitura_da_resposta>
void pergunta_ate_aceitar(const char *pergunta, leitura_da_resposta aceita) {
    do {
        escreve(pergunta);
    } while (!aceita());
}

// Copies a text the validation accepted into its field, never past the
// field's width.
template <std::size_t largura> void guarda_texto(char (&campo)[largura], const char *texto) {
    const std::size_t n = strnlen(texto, largura - 1);
    std::memcpy(campo, texto, n);
    campo[n] = '\0';
}

// Takes the code in `temp` unless it starts with a letter, is no positive
// 32-bit number or is already registered.
bool aceita_codigo(const char *temp, cli *inicio, cli &novo) {
    if (eh_letra(static_cast<unsigned char>(temp[0]))) {
        escreve("Erro");
        return false;
    }
    const auto codigo = codigo_digitado(temp);
    if (!codigo || *codigo <= 0) {
        return false;
    }
    if (busca_codigo(inicio, *codigo) != nullptr) {
        escreve("\nCodigo jah existe");
        return false;
    }
    novo.codigo = *codigo;
    return true;
}

void pergunta_codigo(cli &novo, cli *inicio, char (&temp)[50]) {
    pergunta_ate_aceitar("\nDigite o codigo do cliente\t", [&] {
        console::gets(temp, sizeof temp);
        return aceita_codigo(temp, inicio, novo);
    });
}

void pergunta_cpf(cli &novo, char (&temp)[50]) {
    pergunta_ate_aceitar("\nDigite o CPF do cliente\t\t", [&] {
        console::gets(temp, sizeof temp);
        if (valida_cpf(temp) == 0) {
            escreve("\nCPF invalido");
            return false;
        }
        guarda_texto(novo.CPF, temp);
        return true;
    });
}

void pergunta_renda(cli &novo) {
    pergunta_ate_aceitar("\nDigite a Renda do cliente\t", [&] {
        const auto x = console::le_real();
        if (x && *x > 0.0) {
            novo.renda = *x;
            return true;
        }
        escreve("\nValor invalido");
        return false;
    });
}

void pergunta_data(cli &novo, char (&temp)[50]) {
    pergunta_ate_aceitar("\nDigite Data de Nascimento do cliente\n\t", [&] {
        console::gets(temp, sizeof temp);
        if (!valida_data(temp)) {
            escreve("\nData invalida");
            return false;
        }
        guarda_texto(novo.dn, temp);
        return true;
    });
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

bool inclusao(cli *&inicio) {
    escreve("\n\tINCLUSAO:\n\n");
    // Owned here until it is linked: a run that ends mid-dialogue releases it.
    std::unique_ptr<cli, void (*)(cli *)> novo(obtem_registro(), libera_cliente);
    if (novo == nullptr) {
        return false;
    }
    char temp[50];
    pergunta_codigo(*novo, inicio, temp);
    escreve("\nDigite o Nome do cliente\t");
    console::gets(novo->nome, sizeof novo->nome);
    pergunta_cpf(*novo, temp);
    pergunta_renda(*novo);
    pergunta_data(*novo, temp);
    insere_ordenado(inicio, novo.release());
    escreve("Cliente cadastrado");
    return true;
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
