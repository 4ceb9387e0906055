// The menu, the pause prompt, the end of a run by option 6, by the end of
// input and by a signal, and the terminal left as it was found.
#include "steps.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace e2e;

std::string tres_clientes() {
    return oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"}) +
           oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
           oracle::encode({2, "Andre", "111.444.777-35", 0.125, "29/02/2000"});
}

std::string tres_clientes_em_ordem() {
    return oracle::encode({1, "ana", "123.456.789-09", 1500.5, "15/03/1980"}) +
           oracle::encode({2, "Andre", "111.444.777-35", 0.125, "29/02/2000"}) +
           oracle::encode({3, "Bruno", "111.444.777-35", 2000, "01/02/1990"});
}

std::string relatorio_tres() {
    return titulo_relatorio + "\n 1, ana, 123.456.789-09, 1500.5, 15/03/1980"
                              "\n 2, Andre, 111.444.777-35, 0.125, 29/02/2000"
                              "\n 3, Bruno, 111.444.777-35, 2000, 01/02/1990";
}

TEST(Menu, InvalidKeysShowTheMessageAndTheNextKeyRedrawsTheMenu) {
    struct caso {
        const char *nome;
        std::string tecla; // sent in one write
        char seguinte;     // the key that follows the message, discarded
    };
    const caso casos[] = {
        {"zero", "0", 'x'},
        {"sete", "7", '1'}, // a valid digit after the message chooses nothing
        {"letra", "a", '6'},
        {"Enter", "\r", ' '},
        {"Esc", "\x1b", '2'},
        {"seta para cima", "\x1b[A", '3'},
        {"letra de dois bytes", "\xc3\xa9", '4'},
    };
    ScratchDir dir;
    TerminalSession s(dir.path());
    Operator op(s);
    ate_o_menu(op);
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(s.wait_key_mode());
        s.send(c.tecla);
        ASSERT_TRUE(op.sees(invalid_option));
        op.presses(c.seguinte);
        ASSERT_TRUE(op.sees(main_menu()));
    }
    ASSERT_NO_FATAL_FAILURE(finaliza(op, ' '));
    EXPECT_EQ(s.wait_exit(), exited(0));
    // Nothing else: no echo of any key, no pause prompt after a message.
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Menu, DigitAtThePausePromptChoosesNothing) {
    ScratchDir dir;
    TerminalSession s(dir.path());
    Operator op(s);
    ate_o_menu(op);
    op.presses('5');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + titulo_relatorio + std::string(pause_prompt)));
    op.presses('3');
    ASSERT_TRUE(op.sees(main_menu()));
    op.presses('4');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + pergunta_letra));
    op.presses('z');
    ASSERT_TRUE(op.sees("z" + std::string(pause_prompt)));
    op.presses('x');
    ASSERT_TRUE(op.sees(main_menu()));
    ASSERT_NO_FATAL_FAILURE(finaliza(op, '6'));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
}

TEST(Menu, OptionSixSavesAfterTheFirstKeyAndEndsAfterTheSecond) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), tres_clientes());
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    op.presses('6');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + fim + std::string(pause_prompt)));
    ASSERT_TRUE(s.wait_key_mode());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), tres_clientes());
    op.presses('\r');
    ASSERT_TRUE(op.sees(gravado));
    // Saved, and still waiting for the last key.
    ASSERT_TRUE(s.wait_key_mode());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), tres_clientes_em_ordem());
    op.presses('\r');
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

// A signal at the menu ends the run as option 6 would, without waiting for
// keys: the list saved once, then the process ends by that same signal.
class SignalAtTheMenu : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtTheMenu, SavesOnceAndEndsByTheSignal) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), tres_clientes());
    TerminalSession s(dir.path());
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    ASSERT_TRUE(s.wait_key_mode());
    kill(s.pid(), GetParam());
    EXPECT_EQ(s.wait_exit(), killed_by(GetParam()));
    op.sees(gravado);
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), tres_clientes_em_ordem());
}

INSTANTIATE_TEST_SUITE_P(Menu, SignalAtTheMenu, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// The mode the terminal had before the run: a pseudo-terminal made with
// `mode` and read back, as the kernel keeps it.
termios modo_de_partida(const termios &mode) {
    int master = -1;
    int slave = -1;
    termios pedido = mode;
    if (openpty(&master, &slave, nullptr, &pedido, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return mode;
    }
    termios lido{};
    tcgetattr(master, &lido);
    close(slave);
    close(master);
    return lido;
}

void espera_modo_igual(const termios &antes, const termios &depois) {
    EXPECT_EQ(antes.c_iflag, depois.c_iflag);
    EXPECT_EQ(antes.c_oflag, depois.c_oflag);
    EXPECT_EQ(antes.c_cflag, depois.c_cflag);
    EXPECT_EQ(antes.c_lflag, depois.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        EXPECT_EQ(antes.c_cc[i], depois.c_cc[i]) << "c_cc[" << i << "]";
    }
}

// A mode unlike the program's single-key mode and unlike the default, so
// that restoring any other mode shows.
termios modo_incomum() {
    termios t{};
    int master = -1;
    int slave = -1;
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    tcgetattr(slave, &t);
    close(slave);
    close(master);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | IEXTEN);
    t.c_lflag |= ECHOE | ECHOK;
    t.c_cc[VMIN] = 5;
    t.c_cc[VTIME] = 3;
    t.c_cc[VERASE] = 0x08;
    return t;
}

TEST(Menu, TerminalModeAfterExitIsTheModeBeforeStart) {
    struct caso {
        const char *nome;
        std::function<void(TerminalSession &, Operator &)> fim_da_sessao;
        Exit saida;
    };
    const caso casos[] = {
        {"opcao 6", [](TerminalSession &, Operator &op) { finaliza(op); }, exited(0)},
        {"SIGTERM durante uma tecla",
         [](TerminalSession &s, Operator &) {
             s.wait_key_mode();
             kill(s.pid(), SIGTERM);
         },
         killed_by(SIGTERM)},
        {"SIGTERM durante uma linha",
         [](TerminalSession &s, Operator &op) {
             abre_consulta(op);
             s.wait_line_mode();
             kill(s.pid(), SIGTERM);
         },
         killed_by(SIGTERM)},
    };
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        Options options;
        options.initial_mode = modo_incomum();
        const termios antes = modo_de_partida(*options.initial_mode);
        TerminalSession s(dir.path(), options);
        Operator op(s);
        ASSERT_NO_FATAL_FAILURE(ate_o_menu(op));
        c.fim_da_sessao(s, op);
        EXPECT_EQ(s.wait_exit(), c.saida);
        espera_modo_igual(antes, s.mode());
    }
}

TEST(MenuPiped, EndOfInputAtTheMenuSavesTheListAndExitsZero) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), tres_clientes());
    const PipedRun run = run_piped(dir.path(), "5x");
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output,
              menu_text() + relatorio_tres() + std::string(pause_prompt) + menu_text() + gravado);
    EXPECT_EQ(read_file(dir.file("clientes.txt")), tres_clientes_em_ordem());
}

TEST(MenuPiped, WholeRunsHoldNoEscapeCodes) {
    struct caso {
        const char *nome;
        bool com_arquivo;
        std::string entrada;
        std::string saida;
        std::string arquivo_final;
    };
    const std::string pausa(pause_prompt);
    const caso casos[] = {
        {"sem arquivo, opcao 6", false, "x6xx",
         std::string(no_file_message) + menu_text() + fim + pausa + gravado, ""},
        {"teclas invalidas e listagem", true, "0x9x4a56xx",
         menu_text() + std::string(invalid_option) + menu_text() + std::string(invalid_option) +
             menu_text() + pergunta_letra + "a" +
             "\nNome:  ana\tCPF: 123.456.789-09\nNome:  Andre\tCPF: 111.444.777-35" + pausa +
             menu_text() + fim + pausa + gravado,
         tres_clientes_em_ordem()},
        {"inclusao por linhas", false, "x117\nAna Souza\n111.444.777-35\n1500.5\n15/03/1980\nx6xx",
         std::string(no_file_message) + menu_text() + titulo_inclusao + prompt_codigo +
             prompt_nome + prompt_cpf + prompt_renda + prompt_data + cliente_cadastrado + pausa +
             menu_text() + fim + pausa + gravado,
         oracle::encode({17, "Ana Souza", "111.444.777-35", 1500.5, "15/03/1980"})},
    };
    for (const caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ScratchDir dir;
        if (c.com_arquivo) {
            write_file(dir.file("clientes.txt"), tres_clientes());
        }
        const PipedRun run = run_piped(dir.path(), c.entrada);
        EXPECT_EQ(run.exit, exited(0));
        EXPECT_EQ(run.output, c.saida);
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(read_file(dir.file("clientes.txt")), c.arquivo_final);
    }
}

} // namespace
