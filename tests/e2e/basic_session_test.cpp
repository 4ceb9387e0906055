// The program's first screens, its menu and its end, as an operator sees
// them on a terminal and as a script sees them through pipes.
#include "session.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(BasicSession, StartWithoutFileThenEnd) {
    ScratchDir dir;
    TerminalSession s(dir.path());
    ASSERT_TRUE(s.expect(crlf("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO")));
    s.key('x');
    ASSERT_TRUE(s.expect(crlf(main_menu())));
    s.key('6');
    ASSERT_TRUE(s.expect(crlf("\x1b[H\x1b[2J\nF I M !!!.\n\nPrecione uma tecla para continuar\t")));
    s.key(' ');
    ASSERT_TRUE(s.expect(crlf("\n\nArquivo cadastrado")));
    s.key(' ');
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), crlf("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO" + main_menu() +
                               "\x1b[H\x1b[2J\nF I M !!!.\n\nPrecione uma tecla para continuar\t"
                               "\n\nArquivo cadastrado"));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), "");
}

} // namespace
