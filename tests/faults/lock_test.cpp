// One run per register: a second run in the same directory is refused
// without touching the file, the lock lasts through the save, and a killed
// run leaves nothing that stops the next one.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace e2e;
using namespace faults;

const std::string em_uso = "\nATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA";

// A first run, on a terminal, parked at its menu.
struct primeira_execucao {
    explicit primeira_execucao(const std::string &dir) : s(dir) {
        EXPECT_TRUE(s.expect("PARA FINALIZAR:"));
        EXPECT_TRUE(s.wait_key_mode());
    }
    TerminalSession s;
};

TEST(RegisterLock, SecondRunIsRefusedAndLeavesTheFileAlone) {
    ScratchDir dir;
    const std::string antigo = desordenado_e_salvo(clientes_de_exemplo(5)).antigo;
    write_file(dir.file("clientes.txt"), antigo + "resto");
    primeira_execucao primeira(dir.path());

    // On a terminal: the message, one key, status 1.
    TerminalSession segunda(dir.path());
    ASSERT_TRUE(segunda.expect(crlf(em_uso)));
    segunda.key('x');
    EXPECT_EQ(segunda.wait_exit(), exited(1));
    EXPECT_EQ(segunda.output(), crlf(em_uso));
    EXPECT_TRUE(mesmo_modo(segunda.mode(), modo_inicial()));

    // Through pipes, and with no key at all.
    for (std::string_view entrada : {"6  ", ""}) {
        const PipedRun r = run_piped(dir.path(), entrada);
        EXPECT_EQ(r.output, em_uso);
        EXPECT_EQ(r.exit, exited(1));
    }
    EXPECT_EQ(read_file(dir.file("clientes.txt")), antigo + "resto");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

TEST(RegisterLock, OtherDirectoriesAreNotLocked) {
    ScratchDir um;
    ScratchDir outro;
    write_file(um.file("clientes.txt"), "");
    primeira_execucao primeira(um.path());
    const PipedRun r = run_piped(outro.path(), "x6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_TRUE(r.output.ends_with(cadastrado));
}

TEST(RegisterLock, HoldsThroughTheSaveUntilTheRunEnds) {
    ScratchDir dir;
    const auto registro = desordenado_e_salvo(clientes_de_exemplo(3));
    write_file(dir.file("clientes.txt"), registro.antigo);
    primeira_execucao primeira(dir.path());
    primeira.s.key('6');
    ASSERT_TRUE(primeira.s.expect("continuar\t"));
    primeira.s.key(' ');
    ASSERT_TRUE(primeira.s.expect(crlf(cadastrado)));
    // Saved (the file replaced by rename), waiting for the last key.
    EXPECT_EQ(read_file(dir.file("clientes.txt")), registro.novo);
    EXPECT_EQ(run_piped(dir.path(), " ").exit, exited(1));
    primeira.s.key(' ');
    EXPECT_EQ(primeira.s.wait_exit(), exited(0));
    EXPECT_EQ(run_piped(dir.path(), "6  ").exit, exited(0));
}

TEST(RegisterLock, KilledRunDoesNotStopTheNext) {
    ScratchDir dir;
    const auto [antigo, novo] = desordenado_e_salvo(clientes_de_exemplo(3));
    write_file(dir.file("clientes.txt"), antigo);
    {
        primeira_execucao primeira(dir.path());
        kill(primeira.s.pid(), SIGKILL);
        EXPECT_EQ(primeira.s.wait_exit(), killed_by(SIGKILL));
    }
    EXPECT_EQ(read_file(dir.file("clientes.txt")), antigo);
    const PipedRun r = run_piped(dir.path(), "6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), novo);
}

TEST(RegisterLock, NextRunRemovesWhatAKilledSaveLeft) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    // What a run killed mid-save leaves, and names that only look alike.
    const std::string sobra = ".clientes.txt.cad_client-novo.";
    write_file(dir.file(sobra + "a1B2c3"), "meio registro");
    write_file(dir.file(sobra + "a1B2c"), "outro");
    write_file(dir.file(sobra + "a1B2c3d"), "outro");
    mkdir(dir.file(sobra + "Zz9Zz9").c_str(), 0700);
    const PipedRun r = run_piped(dir.path(), "6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{sobra + "Zz9Zz9", sobra + "a1B2c",
                                                              sobra + "a1B2c3d", "clientes.txt"}));
}

} // namespace
