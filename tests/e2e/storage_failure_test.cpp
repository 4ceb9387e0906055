// Storage for a record refused: in the inclusion dialogue (the operator
// retries or ends) and while loading. The refusal comes from a library
// preloaded into the program that makes malloc of the record's size fail.
#include "client_list.h"
#include "steps.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

#if defined(__x86_64__)
// The size is what tells a record's storage from the program's other requests.
static_assert(sizeof(cli) == 88, "a record is 88 bytes on x86-64");
#endif

const std::string sem_memoria = "\nErro na alocacao de memoria\n";
const std::string pergunta = "Deseja finalizar o programa? 's' ou 'n'\t";

// A run whose requests for a record's storage succeed `apos` times, then
// fail `vezes` times (-1: always).
Options falhando(long apos, long vezes) {
    Options options;
    options.env = {std::string("LD_PRELOAD=") + FALHA_ALOCACAO_SHIM,
                   "FALHA_ALOCACAO_TAMANHO=" + std::to_string(sizeof(cli)),
                   "FALHA_ALOCACAO_APOS=" + std::to_string(apos)};
    if (vezes >= 0) {
        options.env.push_back("FALHA_ALOCACAO_VEZES=" + std::to_string(vezes));
    }
    return options;
}

#if defined(__SANITIZE_ADDRESS__)
#define SEM_PRELOAD_SOB_SANITIZER() GTEST_SKIP() << "the sanitizer owns malloc"
#else
#define SEM_PRELOAD_SOB_SANITIZER() (void)0
#endif

const std::string dois_clientes = oracle::encode({2, "Bia", "222", 2, "02/02/2002"}) +
                                  oracle::encode({1, "Ana", "111", 1, "01/01/2001"});

TEST(StorageFailure, AnyKeyButSRetriesAndTheInclusionGoesOn) {
    SEM_PRELOAD_SOB_SANITIZER();
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), dois_clientes);
    // The two loaded records get storage; the new one three refusals.
    TerminalSession s(dir.path(), falhando(2, 3));
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    op.presses('1');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + titulo_inclusao + std::string(clear_screen) +
                        sem_memoria + pergunta));
    for (char tecla : {'n', 'S'}) {
        SCOPED_TRACE(tecla);
        op.presses(tecla);
        ASSERT_TRUE(op.sees(std::string(clear_screen) + sem_memoria + pergunta));
    }
    op.presses('\r'); // this retry gets the storage
    ASSERT_TRUE(op.sees(prompt_codigo));
    ASSERT_NO_FATAL_FAILURE(
        preenche_inclusao(op, "3", "Caio", "111.444.777-35", "3", "03/03/2003"));
    ASSERT_NO_FATAL_FAILURE(finaliza(op));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")),
              oracle::encode({1, "Ana", "111", 1, "01/01/2001"}) +
                  oracle::encode({2, "Bia", "222", 2, "02/02/2002"}) +
                  oracle::encode({3, "Caio", "111.444.777-35", 3, "03/03/2003"}));
}

TEST(StorageFailure, SThenAnyKeyEndsWithStatusOneAndTheFileUntouched) {
    SEM_PRELOAD_SOB_SANITIZER();
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), dois_clientes);
    TerminalSession s(dir.path(), falhando(2, -1));
    Operator op(s);
    ASSERT_TRUE(op.sees(main_menu()));
    // A removal made before the failure is lost with the run.
    ASSERT_NO_FATAL_FAILURE(exclusao(op, "1", cliente_excluido));
    op.presses('1');
    ASSERT_TRUE(op.sees(std::string(clear_screen) + titulo_inclusao + std::string(clear_screen) +
                        sem_memoria + pergunta));
    op.presses('s');
    ASSERT_TRUE(s.wait_key_mode());
    s.pump(50ms);
    EXPECT_EQ(s.rest(), ""); // finalize writes nothing before its key
    op.presses('n');
    EXPECT_EQ(s.wait_exit(), exited(1));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), dois_clientes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

TEST(StorageFailure, WhileLoadingOneKeyEndsWithStatusOneAndTheFileUntouched) {
    SEM_PRELOAD_SOB_SANITIZER();
    ScratchDir dir;
    const std::string arquivo = dois_clientes + oracle::encode({3, "Caio", "333", 3, "03/03/2003"});
    write_file(dir.file("clientes.txt"), arquivo);
    TerminalSession s(dir.path(), falhando(1, -1)); // the second record gets none
    Operator op(s);
    ASSERT_TRUE(op.sees(sem_memoria));
    ASSERT_TRUE(s.wait_key_mode());
    op.presses('x');
    EXPECT_EQ(s.wait_exit(), exited(1));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), arquivo);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

} // namespace
