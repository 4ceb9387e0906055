// The program's first screens, its menu and its end, as an operator sees
// them on a terminal and as a script sees them through pipes.
#include "session.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const std::string menu_screen = "\x1b[H\x1b[2J"
                                "\t*********-- D A D O S  D E  C L I E N T E S --**********\n"
                                "\n\tPrecione a TECLA  1  PARA INCLUSAO:"
                                "\n\tPrecione a TECLA  2  PARA CONSULTA:"
                                "\n\tPrecione a TECLA  3  PARA EXCLUSAO:"
                                "\n\tPrecione a TECLA  4  PARA Listar NOME e CPF:"
                                "\n\tPrecione a TECLA  5  PARA RELATORIO GERAL:"
                                "\n\tPrecione a TECLA  6  PARA FINALIZAR:\n\n\t";

TEST(BasicSession, StartWithoutFileThenEnd) {
    ScratchDir dir;
    TerminalSession s(dir.path());
    ASSERT_TRUE(s.expect(crlf("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO")));
    s.key('x');
    ASSERT_TRUE(s.expect(crlf(menu_screen)));
    s.key('6');
    ASSERT_TRUE(s.expect(crlf("\x1b[H\x1b[2J\nF I M !!!.\n\nPrecione uma tecla para continuar\t")));
    s.key(' ');
    ASSERT_TRUE(s.expect(crlf("\n\nArquivo cadastrado")));
    s.key(' ');
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), crlf("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO" + menu_screen +
                               "\x1b[H\x1b[2J\nF I M !!!.\n\nPrecione uma tecla para continuar\t"
                               "\n\nArquivo cadastrado"));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), "");
}

} // namespace
