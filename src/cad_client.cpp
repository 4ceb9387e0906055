// cad_client: a text-mode register of clients kept in "clientes.txt" in the
// current directory. It takes no arguments and reads no environment.
#include "client_file.h"
#include "console/console.h"
#include "dialogues.h"
#include "driver.h"
#include "run_lock.h"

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

// Another run holds the register: says so, waits for a key and ends with
// status 1, without reading or writing the client file.
[[noreturn]] void recusa_registro_em_uso() {
    console::escreve("\nATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA");
    try {
        console::getch();
    } catch (const console::entrada_encerrada &) {
        // Nothing more to wait for.
    }
    console::encerra(1);
}

} // namespace

int main() {
    console::inicia();
    if (trava_registro() == resultado_trava::em_uso) {
        recusa_registro_em_uso();
    }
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
