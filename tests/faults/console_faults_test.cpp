// A console that ends, hangs up, sends signals, stops and continues, or
// types what no operator means: the run ends in order with the register
// saved as the operator left it, or goes on as if nothing happened.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// Three clients, codes 1 to 3, the former file out of name order.
std::vector<oracle::Record> tres_clientes() {
    return {{1, "Carla", "111.444.777-35", 100, "01/01/1990"},
            {2, "ana", "123.456.789-09", 200, "02/02/1980"},
            {3, "Bruno", "111.444.777-35", 300, "03/03/1970"}};
}

const oracle::Record novo_cliente_digitado{10, "Novo", "111.444.777-35", 1500, "01/01/2000"};

// Through pipes a key is one byte and a line ends at "\n".
const std::string inclusao_completa = "110\nNovo\n111.444.777-35\n1500\n01/01/2000\n";

struct ponto_da_sessao {
    const char *nome;
    std::string entrada; // brings the run to the prompt
    bool incluido;       // the client typed above is in the list there
    bool excluido_1;     // code 1 was removed
};

const std::vector<ponto_da_sessao> &pontos() {
    static const std::vector<ponto_da_sessao> p = {
        {"menu", "", false, false},
        {"invalid_option_key", "9", false, false},
        {"pause", "5", false, false},
        {"inclusion_code", "1", false, false},
        {"inclusion_name", "110\n", false, false},
        {"inclusion_cpf", "110\nNovo\n", false, false},
        {"inclusion_income", "110\nNovo\n111.444.777-35\n", false, false},
        {"inclusion_date", "110\nNovo\n111.444.777-35\n1500\n", false, false},
        {"pause_after_inclusion", inclusao_completa, true, false},
        {"query_code", "2", false, false},
        {"removal_code", "3", false, false},
        {"pause_after_removal", "31\n", false, true},
        {"listing_letter", "4", false, false},
        {"pause_after_end", "6", false, false},
        {"key_after_save", "6 ", false, false},
    };
    return p;
}

std::string registro_esperado(const ponto_da_sessao &p) {
    std::vector<oracle::Record> lista = tres_clientes();
    std::erase_if(lista, [&](const oracle::Record &r) { return p.excluido_1 && r.codigo == 1; });
    if (p.incluido) {
        lista.push_back(novo_cliente_digitado);
    }
    return oracle::encode_all(oracle::insertion_order(lista));
}

class EndOfInput : public ::testing::TestWithParam<ponto_da_sessao> {};

TEST_P(EndOfInput, SavesTheListAsItStands) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(tres_clientes()));
    const PipedRun run = run_piped(dir.path(), GetParam().entrada, {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_EQ(run.output.find(cadastrado), run.output.size() - cadastrado.size()) << "saved twice";
    EXPECT_TRUE(mesmos_bytes(registro_esperado(GetParam()), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtEveryPrompt, EndOfInput, ::testing::ValuesIn(pontos()),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(EndOfInputAtStart, NoFileMessageThenAnEmptyRegister) {
    ScratchDir dir;
    const PipedRun run = run_piped(dir.path(), "", {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output, sem_arquivo + cadastrado);
    EXPECT_EQ(read_file(dir.file("clientes.txt")), "");
}

// What no operator means to type: each followed by a line end, then input
// ends. None of them holds a menu digit outside an escape sequence.
struct lixo {
    const char *nome;
    std::string bytes;
};

const std::vector<lixo> &lixos() {
    static const std::vector<lixo> l = {
        {"line_of_10KB", std::string(10 * 1024, 'x')},
        {"nul_bytes", std::string("\0\0a\0\0", 5)},
        {"invalid_utf8", "\xC3\x28\xE2\x82\xF0\x9F\x92\xFF\xFE\x80\xBF"},
        {"escape_sequences", "\x1b[A\x1b[1;5D\x1bOP\x1b[15~\x1b[200~\x1b\x1b["},
        {"control_bytes", "\x01\x02\x03\x04\x07\x08\x7f\r\x0b\x0c\x1a\x1c"},
    };
    return l;
}

class HostileInput : public ::testing::TestWithParam<std::tuple<ponto_da_sessao, lixo>> {};

TEST_P(HostileInput, ChangesNothingTheOperatorDidNotDo) {
    const auto &[ponto, l] = GetParam();
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(tres_clientes()));
    const PipedRun run = run_piped(dir.path(), ponto.entrada + l.bytes + "\n", {}, 20s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_TRUE(mesmos_bytes(registro_esperado(ponto), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtEveryPrompt, HostileInput,
                         ::testing::Combine(::testing::ValuesIn(pontos()),
                                            ::testing::ValuesIn(lixos())),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).nome) + "_" +
                                    std::get<1>(info.param).nome;
                         });

// On a terminal: the menu drawn and its key awaited.
bool espera_o_menu(TerminalSession &s) {
    return s.expect("PARA FINALIZAR:") && s.wait_key_mode();
}

// From a pause prompt back to the menu, then option 6 and its two keys.
void sai_pela_opcao_6(TerminalSession &s) {
    s.key(' ');
    s.key('6');
    ASSERT_TRUE(s.expect("continuar\t"));
    s.key(' ');
    ASSERT_TRUE(s.expect("Arquivo cadastrado"));
    s.key(' ');
}

// On a terminal: the same bytes at the menu, the pause and a line prompt
// (control bytes that are signal keys left out: they are tested as signals).
TEST(HostileInputOnATerminal, MenuPauseAndLinePromptSurvive) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(tres_clientes()));
    TerminalSession s(dir.path());
    ASSERT_TRUE(s.expect("PARA FINALIZAR:\r\n\r\n\t"));
    for (std::string_view bytes :
         {std::string_view("\x1b[A"), std::string_view("\x1b[1;5D"), std::string_view("\xE2\x82"),
          std::string_view("\xFF"), std::string_view("\x00", 1), std::string_view("\x7f"),
          std::string_view("\x01")}) {
        s.wait_key_mode();
        s.send(bytes);
        ASSERT_TRUE(s.expect("Pressione uma tecla para continuar\t"));
        s.key('x');
        ASSERT_TRUE(s.expect("PARA FINALIZAR:\r\n\r\n\t"));
    }
    s.key('2');
    ASSERT_TRUE(s.expect("CODIGO:\t"));
    s.wait_line_mode();
    s.send(std::string(3000, '9') + "\x1b[A\xff");
    s.send("\r");
    ASSERT_TRUE(s.expect("Codigo nao existe"));
    ASSERT_NO_FATAL_FAILURE(sai_pela_opcao_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(mesmo_modo(s.mode(), modo_inicial()));
    EXPECT_EQ(read_file(dir.file("clientes.txt")),
              oracle::encode_all(oracle::insertion_order(tres_clientes())));
}

// Where a signal or a hang-up finds the run.
enum class momento { menu, linha, gravacao };

// Brings a run on a terminal to `m`; for the save, the large register.
void leva_a(TerminalSession &s, const std::string &dir, momento m) {
    switch (m) {
    case momento::menu:
        ASSERT_TRUE(espera_o_menu(s));
        break;
    case momento::linha:
        ASSERT_TRUE(s.expect("PARA FINALIZAR:"));
        s.key('1');
        ASSERT_TRUE(s.expect("codigo do cliente\t"));
        s.line("10");
        ASSERT_TRUE(s.expect("Nome do cliente\t"));
        ASSERT_TRUE(s.wait_line_mode());
        break;
    case momento::gravacao:
        ASSERT_TRUE(comeca_a_gravar(s, dir));
        break;
    }
}

antes_e_depois registro_para(momento m) {
    return m == momento::gravacao ? registro_grande() : desordenado_e_salvo(tres_clientes());
}

const char *nome_de(momento m) {
    return m == momento::menu ? "menu" : m == momento::linha ? "line_prompt" : "save";
}

class EndingSignal : public ::testing::TestWithParam<std::tuple<int, momento>> {};

TEST_P(EndingSignal, SavesOnceThenEndsByTheSignal) {
    const auto [sinal, m] = GetParam();
    const antes_e_depois registro = registro_para(m);
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), registro.antigo);
    TerminalSession s(dir.path(), preparado(sem_core));
    leva_a(s, dir.path(), m);
    kill(s.pid(), sinal);
    EXPECT_EQ(s.wait_exit(60s), killed_by(sinal));
    EXPECT_TRUE(mesmos_bytes(registro.novo, read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    EXPECT_TRUE(mesmo_modo(s.mode(), modo_inicial()));
    const std::string saida = s.output();
    EXPECT_EQ(saida.find("Arquivo cadastrado"), saida.rfind("Arquivo cadastrado"));
}

INSTANTIATE_TEST_SUITE_P(AtAPromptAndDuringASave, EndingSignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                                            ::testing::Values(momento::menu, momento::linha,
                                                              momento::gravacao)),
                         [](const auto &info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) + "_" +
                                    nome_de(std::get<1>(info.param));
                         });

class HangUp : public ::testing::TestWithParam<momento> {};

TEST_P(HangUp, SavesTheListAndEnds) {
    const momento m = GetParam();
    const antes_e_depois registro = registro_para(m);
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), registro.antigo);
    TerminalSession s(dir.path(), preparado(sem_core));
    leva_a(s, dir.path(), m);
    s.hang_up();
    const Exit fim = s.wait_exit(60s);
    // The kernel sends SIGHUP to the terminal's session when its master closes.
    EXPECT_TRUE(fim == killed_by(SIGHUP) || fim == exited(0)) << fim;
    EXPECT_TRUE(mesmos_bytes(registro.novo, read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(AtAPromptAndDuringASave, HangUp,
                         ::testing::Values(momento::menu, momento::linha, momento::gravacao),
                         [](const auto &info) { return std::string(nome_de(info.param)); });

char estado_do_processo(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    std::getline(stat, linha);
    const auto fecha = linha.rfind(')');
    return fecha == std::string::npos || fecha + 2 >= linha.size() ? '?' : linha[fecha + 2];
}

bool espera_estado(pid_t pid, char estado) {
    for (int i = 0; i < 2000; ++i) {
        if (estado_do_processo(pid) == estado) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// As under a job-control shell: the program runs in a process group of its
// own in the foreground of the terminal, and its parent, in the same session,
// waits for it. The program's pid arrives through `aviso`.
void como_num_shell(int aviso) {
    int sincronia[2];
    if (pipe(sincronia) != 0) {
        _exit(125);
    }
    const pid_t programa = fork();
    if (programa == 0) {
        setpgid(0, 0);
        char c;
        close(sincronia[1]);
        [[maybe_unused]] ssize_t n = read(sincronia[0], &c, 1);
        return; // on to exec the program
    }
    setpgid(programa, programa);
    tcsetpgrp(STDIN_FILENO, programa);
    [[maybe_unused]] ssize_t n = write(sincronia[1], "x", 1);
    n = write(aviso, &programa, sizeof programa);
    int status = 0;
    while (waitpid(programa, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

TEST(StopAndContinue, TerminalModeIsRestoredWhileStoppedAndKeysWorkAfter) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(tres_clientes()));
    int aviso[2];
    ASSERT_EQ(pipe2(aviso, O_CLOEXEC), 0);
    TerminalSession s(dir.path(), preparado([fd = aviso[1]] { como_num_shell(fd); }));
    close(aviso[1]);
    pid_t programa = -1;
    ASSERT_EQ(read(aviso[0], &programa, sizeof programa), static_cast<ssize_t>(sizeof programa));
    close(aviso[0]);

    ASSERT_TRUE(espera_o_menu(s));
    s.send("\x1a"); // the terminal's suspend key
    ASSERT_TRUE(espera_estado(programa, 'T')) << "the program did not stop";
    EXPECT_NE(s.mode().c_lflag & ICANON, 0u);
    EXPECT_NE(s.mode().c_lflag & ECHO, 0u);
    kill(programa, SIGCONT);
    ASSERT_TRUE(s.wait_key_mode());
    s.send("5");
    ASSERT_TRUE(s.expect("RELATORIO GERAL:"));
    ASSERT_NO_FATAL_FAILURE(sai_pela_opcao_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(mesmo_modo(s.mode(), modo_inicial()));
}

// Started straight on a terminal with no job-control parent, the process
// group is orphaned and the kernel does not stop it: the program must still
// be waiting for a key, in single-key mode.
TEST(StopAndContinue, SuspendThatCannotStopLeavesSingleKeyMode) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), oracle::encode_all(tres_clientes()));
    TerminalSession s(dir.path());
    ASSERT_TRUE(espera_o_menu(s));
    kill(s.pid(), SIGTSTP);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.mode().c_lflag & ICANON, 0u);
    s.key('5');
    ASSERT_TRUE(s.expect("RELATORIO GERAL:"));
    ASSERT_NO_FATAL_FAILURE(sai_pela_opcao_6(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
}

} // namespace
