#include "menu/driver.h"

#include "console/console.h"
#include "menu/dialogues.h"
#include "menu/main_menu.h"

namespace {

// False when the option's dialogue asks for the run to end through `finalize`.
bool executa_opcao(char op, cli *&inicio) {
    switch (op) {
    case '1':
        return inclusao(inicio);
    case '2':
        consulta(inicio);
        break;
    case '3':
        exclusao(inicio);
        break;
    case '4':
        lista_nome_cpf(inicio);
        break;
    case '5':
        relatorio_geral(inicio);
        break;
    case '6':
        console::escreve("\nF I M !!!.");
        break;
    default:
        break;
    }
    return true;
}

// True after option 6 and its pause; false when a dialogue asked for the run
// to end through `finalize`, with no pause.
bool laco_do_menu(cli *&ini) {
    char op = 0;
    do {
        op = menu();
        console::clrscr();
        if (!executa_opcao(op, ini)) {
            return false;
        }
        console::escreve("\n\nPrecione uma tecla para continuar\t");
        console::getch();
    } while (op != '6');
    return true;
}

} // namespace

apos_carga carrega_arquivo(const char *caminho, cli *&ini, estado_carga &carga) {
    switch (le_clientes(caminho, ini, carga)) {
    case resultado_carga::carregado:
        return apos_carga::ao_menu;
    case resultado_carga::sem_arquivo:
        console::escreve("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO");
        return console::espera_tecla() ? apos_carga::so_grava : apos_carga::ao_menu;
    case resultado_carga::ilegivel:
        // It exists but cannot be read whole: going on would only gather work
        // that can never be saved.
        console::escreve("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO");
        break;
    case resultado_carga::sem_memoria:
        console::escreve("\nErro na alocacao de memoria\n");
        break;
    }
    finalize(ini);
    return apos_carga::finalizado;
}

bool grava_arquivo(const char *caminho, const cli *ini, const estado_carga &carga) {
    switch (grava_clientes(caminho, ini, carga)) {
    case resultado_gravacao::gravado:
        console::escreve("\n\nArquivo cadastrado");
        return true;
    case resultado_gravacao::erro_abertura:
        console::escreve("\nErro na abertura de clientes.txt! ");
        return false;
    case resultado_gravacao::erro_gravacao:
        console::escreve("\nErro na gravacao de clientes.txt! ");
        return false;
    }
    return false;
}

void finalize(cli *&ini) {
    console::espera_tecla();
    desaloca_tudo(ini);
}

bool executa_sessao(cli *&ini, const char *arquivo, const estado_carga &carga) {
    bool ate_a_opcao_6 = true;
    try {
        if (!laco_do_menu(ini)) {
            finalize(ini);
            return false;
        }
    } catch (const console::entrada_encerrada &) {
        // Input ended, the console is gone or a signal asked to end: the run
        // ends as after option 6, without waiting for keys.
        ate_a_opcao_6 = false;
    }
    const bool gravou = grava_arquivo(arquivo, ini, carga);
    if (ate_a_opcao_6) {
        console::espera_tecla();
    }
    return gravou;
}
