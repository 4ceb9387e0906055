#include "menu/main_menu.h"

#include "console/console.h"

namespace {

constexpr const char *textos_do_menu[] = {
    "\t*********-- D A D O S  D E  C L I E N T E S --**********\n",
    "\n\tPrecione a TECLA  1  PARA INCLUSAO:",
    "\n\tPrecione a TECLA  2  PARA CONSULTA:",
    "\n\tPrecione a TECLA  3  PARA EXCLUSAO:",
    "\n\tPrecione a TECLA  4  PARA Listar NOME e CPF:",
    "\n\tPrecione a TECLA  5  PARA RELATORIO GERAL:",
    "\n\tPrecione a TECLA  6  PARA FINALIZAR:\n\n\t",
};

constexpr const char *opcao_invalida = "\nOpcao invalida\nPressione uma tecla para continuar\t";

// Each screen is drawn again whole when the run is continued after a stop
// at its key: the shell wrote over it meanwhile.
void desenha_menu() {
    console::clrscr();
    for (const char *texto : textos_do_menu) {
        console::escreve(texto);
    }
}

void desenha_menu_e_aviso() {
    desenha_menu();
    console::escreve(opcao_invalida);
}

} // namespace

char menu() {
    for (;;) {
        desenha_menu();
        const int op = console::getch(desenha_menu);
        if (op >= '1' && op <= '6') {
            return static_cast<char>(op);
        }
        console::escreve(opcao_invalida);
        console::getch(desenha_menu_e_aviso);
    }
}
