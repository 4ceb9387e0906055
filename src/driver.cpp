#include "driver.h"

#include "console/console.h"
#include "dialogues.h"
#include "main_menu.h"

namespace {

void executa_opcao(char op, cli *&inicio) {
    switch (op) {
    case '1':
        inclusao(inicio);
        break;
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
}

void laco_do_menu(cli *&ini) {
    char op = 0;
    do {
        op = menu();
        console::clrscr();
        executa_opcao(op, ini);
        console::escreve("\n\nPrecione uma tecla para continuar\t");
        console::getch();
    } while (op != '6');
}

} // namespace

bool executa_sessao(cli *&ini, const char *arquivo, const estado_carga &carga) {
    bool salvo = false;
    bool gravou = false;
    try {
        laco_do_menu(ini);
        gravou = grava_arquivo(arquivo, ini, carga);
        salvo = true;
        console::getch();
    } catch (const console::entrada_encerrada &) {
        // Input ended, the console is gone or a signal asked to end: the run
        // ends as after option 6, without waiting for keys.
        if (!salvo) {
            gravou = grava_arquivo(arquivo, ini, carga);
        }
    }
    return gravou;
}
