// cad_client: a text-mode register of clients kept in "clientes.txt" in the
// current directory. It takes no arguments and reads no environment.
#include "client_file.h"
#include "console/console.h"
#include "dialogues.h"
#include "driver.h"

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

} // namespace

int main() {
    console::inicia();
    cli *inicio = nullptr;
    bool gravou = false;
    bool salvo = false;
    try {
        carrega_arquivo(inicio);
        char op = 0;
        do {
            op = menu();
            console::clrscr();
            executa_opcao(op, inicio);
            console::escreve("\n\nPrecione uma tecla para continuar\t");
            console::getch();
        } while (op != '6');
        gravou = grava_arquivo(inicio);
        salvo = true;
        console::getch();
    } catch (const console::entrada_encerrada &) {
        // Input ended, the console is gone or a signal asked to end: the run
        // ends as after option 6, without waiting for keys.
        if (!salvo) {
            gravou = grava_arquivo(inicio);
        }
    }
    desaloca_tudo(inicio);
    console::encerra(gravou ? 0 : 1);
}
