// A run that dies in the middle of its save: killed with SIGKILL at random
// moments while a large register is written, and ended by _exit at each
// write, fsync, close or rename in turn. The file is always the former
// register or the whole new one, and the next run starts normally and clears
// away the new file the dead one left.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;

// The next run loads whatever was left, ends at end of input (saving), and
// leaves only the register behind.
void proxima_execucao_comeca(const std::string &dir) {
    const PipedRun r = run_piped(dir, "", {}, 60s);
    EXPECT_EQ(r.exit, exited(0)) << r.output;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

TEST(KilledMidSave, SigkillAtRandomMomentsOfALargeSave) {
    const auto &r = registro_grande();
    // How long the save takes, from its new file to the end of the run.
    const duration janela = save_window(r);
    ASSERT_GT(janela.count(), 0);
    const unsigned semente = std::random_device{}();
    std::mt19937 gerador(semente);
    // Microseconds; about a third of the kills land after the rename.
    std::uniform_int_distribution<long> atraso(0, janela.count() * 1500 + 1000);
    int antigos = 0;
    int novos = 0;
    constexpr int tentativas = 16;
    for (int i = 0; i < tentativas; ++i) {
        ScratchDir dir;
        ASSERT_TRUE(kill_during_save(dir.path(), r, std::chrono::microseconds(atraso(gerador))));
        const desfecho d = confere_arquivo(dir.path(), r.antigo, r.novo);
        ASSERT_NE(d, desfecho::outro) << "seed " << semente << ", trial " << i;
        (d == desfecho::antigo ? antigos : novos) += 1;
        proxima_execucao_comeca(dir.path());
        EXPECT_TRUE(mesmos_bytes(r.novo, read_file(dir.file("clientes.txt"))));
    }
    std::printf("save window %lld ms; %d trials: %d former, %d new register (seed %u)\n",
                static_cast<long long>(janela.count()), tentativas, antigos, novos, semente);
}

// Ends the run by _exit at the Nth write, fsync, close or rename on a file,
// for every N until a run completes without reaching it.
TEST(KilledMidSave, ExitAtEachFileCallInTurn) {
    const auto [antigo, novo] = desordenado_e_salvo(clientes_de_exemplo(5000, 3));
    int passos = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 100) << "the save never completed";
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), antigo);
        const std::string marca = dir.file("disparou");
        const PipedRun run = run_piped(
            dir.path(), "6  ",
            com_ambiente(ambiente_de_falha("write,fsync,close,rename", n, "sair", marca)));
        const bool disparou = file_exists(marca);
        unlink(marca.c_str());
        const desfecho d = confere_arquivo(dir.path(), antigo, novo);
        EXPECT_NE(d, desfecho::outro) << "call " << n;
        if (!disparou) {
            EXPECT_EQ(run.exit, exited(0));
            EXPECT_EQ(d, desfecho::novo);
            EXPECT_TRUE(temporarios(dir.path()).empty());
            break;
        }
        EXPECT_EQ(run.exit, exited(77)) << "call " << n;
        ++passos;
        proxima_execucao_comeca(dir.path());
    }
    std::printf("ended at each of %d file calls of a load and save\n", passos);
    EXPECT_GE(passos, 8); // a load's close, writes, fsync, close, rename, directory fsync
}

} // namespace
