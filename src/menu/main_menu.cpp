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

} // namespace

char menu() {
    for (;;) {
        console::clrscr();
        for (const char *texto : textos_do_menu) {
            console::escreve(texto);
        }
        const int op = console::getch();
        if (op >= '1' && op <= '6') {
            return static_cast<char>(op);
        }
        console::escreve("\nOpcao invalida\nPressione uma tecla para continuar\t");
        console::getch();
    }
}
