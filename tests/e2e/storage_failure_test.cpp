// Storage for a record refused: in the inclusion dialogue (the operator
// retries or ends) and while loading. The refusal comes from a library
// preloaded into the program that refuses the requests for a record's slot.
#include "fixture.h"
#include "oracle.h"
#include "register/client_list.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

class StorageFailure : public SessionTest {
  protected:
    void SetUp() override {
        if (under_sanitizer()) {
            GTEST_SKIP() << "the sanitizer owns malloc";
        }
    }
};

#if defined(__x86_64__)
// The size is what tells a record's storage from the program's other requests.
static_assert(sizeof(cli) == 88, "a record is 88 bytes on x86-64");
#endif

const std::string out_of_memory = "\nErro na alocacao de memoria\n";
const std::string question = "Deseja finalizar o programa? 's' ou 'n'\t";

// A run whose requests for a record's storage succeed `after_count` times, then
// fail `times` times (-1: always).
Options failing_storage(long after_count, long times) {
    Options options;
    options.env = {std::string("LD_PRELOAD=") + ALLOCATION_FAULT_SHIM,
                   "FALHA_ALOCACAO_TAMANHO=" + std::to_string(sizeof(cli)),
                   "FALHA_ALOCACAO_APOS=" + std::to_string(after_count)};
    if (times >= 0) {
        options.env.push_back("FALHA_ALOCACAO_VEZES=" + std::to_string(times));
    }
    return options;
}

const std::string two_clients = oracle::encode({2, "Bia", "222", 2, "02/02/2002"}) +
                                oracle::encode({1, "Ana", "111", 1, "01/01/2001"});

TEST_F(StorageFailure, AnyKeyButSRetriesAndTheInclusionGoesOn) {
    // The two loaded records get storage; the new one three refusals.
    ASSERT_NO_FATAL_FAILURE(start(two_clients, failing_storage(2, 3)));
    op().presses('1');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + inclusion_title + std::string(clear_screen) +
                          out_of_memory + question));
    for (char pressed : {'n', 'S'}) {
        SCOPED_TRACE(pressed);
        op().presses(pressed);
        ASSERT_TRUE(op().sees(std::string(clear_screen) + out_of_memory + question));
    }
    op().presses('\r'); // this retry gets the storage
    ASSERT_TRUE(op().sees(code_prompt));
    ASSERT_NO_FATAL_FAILURE(fill_inclusion(op(), "3", "Caio", "111.444.777-35", "3", "03/03/2003"));
    EXPECT_EQ(finish(), oracle::encode({1, "Ana", "111", 1, "01/01/2001"}) +
                            oracle::encode({2, "Bia", "222", 2, "02/02/2002"}) +
                            oracle::encode({3, "Caio", "111.444.777-35", 3, "03/03/2003"}));
}

TEST_F(StorageFailure, SThenAnyKeyEndsWithStatusOneAndTheFileUntouched) {
    ASSERT_NO_FATAL_FAILURE(start(two_clients, failing_storage(2, -1)));
    // A removal made before the failure is lost with the run.
    ASSERT_NO_FATAL_FAILURE(remove_code(op(), "1", client_removed));
    op().presses('1');
    ASSERT_TRUE(op().sees(std::string(clear_screen) + inclusion_title + std::string(clear_screen) +
                          out_of_memory + question));
    op().presses('s');
    ASSERT_TRUE(session().wait_key_mode());
    session().pump(50ms);
    EXPECT_EQ(session().rest(), ""); // finalize writes nothing before its key
    op().presses('n');
    EXPECT_EQ(session().wait_exit(), exited(1));
    EXPECT_EQ(session().output(), op().transcript());
    EXPECT_EQ(read_file(dir().file("clientes.txt")), two_clients);
    EXPECT_EQ(list_dir(dir().path()), std::vector<std::string>{"clientes.txt"});
}

TEST_F(StorageFailure, WhileLoadingOneKeyEndsWithStatusOneAndTheFileUntouched) {
    ScratchDir dir;
    const std::string file_bytes =
        two_clients + oracle::encode({3, "Caio", "333", 3, "03/03/2003"});
    write_file(dir.file("clientes.txt"), file_bytes);
    TerminalSession s(dir.path(), failing_storage(1, -1)); // the second record gets none
    Operator op(s);
    ASSERT_TRUE(op.sees(out_of_memory));
    ASSERT_TRUE(s.wait_key_mode());
    op.presses('x');
    EXPECT_EQ(s.wait_exit(), exited(1));
    EXPECT_EQ(s.output(), op.transcript());
    EXPECT_EQ(read_file(dir.file("clientes.txt")), file_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

} // namespace
