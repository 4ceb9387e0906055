// A disk that fills up or fails while the register is saved, and memory that
// runs out while it is loaded: the failure is reported, the former register
// stays whole, no new file is left and the exit status says it failed.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// A failed save through pipes: its message in place of the success one,
// status 1, the former register untouched, nothing else in the directory.
void confere_falha(const std::string &dir, const PipedRun &run, const std::string &antigo) {
    EXPECT_TRUE(run.output.ends_with(erro_gravacao)) << ::testing::PrintToString(run.output);
    EXPECT_EQ(run.output.find(cadastrado), std::string::npos);
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_TRUE(mesmos_bytes(antigo, read_file(dir + "/clientes.txt")));
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

void confere_sucesso(const std::string &dir, const PipedRun &run, const std::string &novo) {
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(mesmos_bytes(novo, read_file(dir + "/clientes.txt")));
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

struct limite_de_tamanho {
    rlim_t limite;
    std::size_t registros;
    bool cabe;
};

class FileSizeLimit : public ::testing::TestWithParam<limite_de_tamanho> {};

TEST_P(FileSizeLimit, SaveFailsWholeOrSucceeds) {
    const auto [limite, registros, cabe] = GetParam();
    const auto [antigo, novo] = desordenado_e_salvo(clientes_de_exemplo(registros));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), antigo);
    const PipedRun run = run_piped(dir.path(), "6  ", preparado([limite = limite] {
                                       limita(RLIMIT_FSIZE, limite);
                                       signal(SIGXFSZ, SIG_IGN);
                                   }));
    if (cabe) {
        confere_sucesso(dir.path(), run, novo);
    } else {
        confere_falha(dir.path(), run, antigo);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(limite_de_tamanho{0, 100, false}, limite_de_tamanho{71, 100, false},
                      limite_de_tamanho{72, 100, false}, limite_de_tamanho{1000, 100, false},
                      limite_de_tamanho{100 * 72 - 1, 100, false}, limite_de_tamanho{71, 1, false},
                      limite_de_tamanho{72, 1, true}));

struct erro_injetado {
    const char *operacao;
    const char *erro;
};

class InjectedError : public ::testing::TestWithParam<erro_injetado> {};

// Fails the Nth call of one kind with EIO or ENOSPC, for every N until a run
// makes fewer such calls.
TEST_P(InjectedError, AtEachCallInTurn) {
    const auto [operacao, erro] = GetParam();
    const auto [antigo, novo] = desordenado_e_salvo(clientes_de_exemplo(5000, 5));
    int falhas = 0;
    int inofensivas = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 50);
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), antigo);
        const std::string marca = "/tmp/cad_client_falha." + std::to_string(getpid());
        const PipedRun run =
            run_piped(dir.path(), "6  ", com_ambiente(ambiente_de_falha(operacao, n, erro, marca)));
        const bool disparou = unlink(marca.c_str()) == 0;
        const desfecho d = confere_arquivo(dir.path(), antigo, novo);
        if (!disparou || run.exit == exited(0)) {
            // Not reached, or a call whose failure changes nothing (the close
            // after loading, the close of the directory).
            confere_sucesso(dir.path(), run, novo);
            if (!disparou) {
                break;
            }
            ++inofensivas;
            continue;
        }
        ++falhas;
        if (d == desfecho::novo) {
            // Only the directory's fsync comes after the rename: the new
            // register stands, but its rename may not survive a crash.
            EXPECT_STREQ(operacao, "fsync") << "call " << n;
            EXPECT_TRUE(run.output.ends_with(erro_gravacao));
            EXPECT_EQ(run.exit, exited(1));
            EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
        } else {
            confere_falha(dir.path(), run, antigo);
        }
    }
    std::printf("%s %s: %d failed saves, %d harmless calls\n", operacao, erro, falhas, inofensivas);
    EXPECT_GE(falhas, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedError,
    ::testing::Values(erro_injetado{"write", "EIO"}, erro_injetado{"write", "ENOSPC"},
                      erro_injetado{"fsync", "EIO"}, erro_injetado{"fsync", "ENOSPC"},
                      erro_injetado{"close", "EIO"}, erro_injetado{"close", "ENOSPC"},
                      erro_injetado{"rename", "EIO"}, erro_injetado{"rename", "ENOSPC"}),
    [](const auto &info) { return std::string(info.param.operacao) + "_" + info.param.erro; });

// Loading a register bigger than the address space allows: the message, one
// key, status 1, the file as it was, no core.
TEST(OutOfMemoryWhileLoading, EndsWithItsMessageAndLeavesTheFile) {
    if (sob_sanitizador()) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
    }
    const std::string antigo = oracle::encode_all(clientes_de_exemplo(1000000, 9));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), antigo);
    for (rlim_t megas : {40, 80, 110}) {
        for (std::string_view entrada : {" 6  ", ""}) {
            const PipedRun run = run_piped(dir.path(), entrada, preparado([megas] {
                                               limita(RLIMIT_AS, megas << 20);
                                               sem_core();
                                           }));
            EXPECT_EQ(run.output, "\nErro na alocacao de memoria\n") << megas << " MiB";
            EXPECT_EQ(run.exit, exited(1)) << megas << " MiB";
            EXPECT_TRUE(mesmos_bytes(antigo, read_file(dir.file("clientes.txt"))));
            EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
        }
    }
}

} // namespace
