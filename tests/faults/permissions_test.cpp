// Permissions as an operator without privileges sees them (root may write
// anything, so these runs drop to the user nobody), and a register reached
// through a symbolic link.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

struct ProtectedRegister : ::testing::Test {
    void SetUp() override {
        if (!pode_trocar_usuario()) {
            GTEST_SKIP() << "needs root to drop to the user nobody";
        }
        write_file(dir.file("clientes.txt"), registro.antigo);
        entrega_a_nobody(dir.path());
    }
    PipedRun roda(std::string_view entrada) {
        return run_piped(dir.path(), entrada, como_nobody());
    }
    mode_t modo(const std::string &nome) const {
        struct stat st {};
        lstat(dir.file(nome).c_str(), &st);
        return st.st_mode & 07777;
    }
    ino_t inode() const {
        struct stat st {};
        lstat(dir.file("clientes.txt").c_str(), &st);
        return st.st_ino;
    }

    ScratchDir dir;
    antes_e_depois registro = desordenado_e_salvo(clientes_de_exemplo(20));
};

TEST_F(ProtectedRegister, ReadOnlyFileIsLoadedButNotReplaced) {
    chmod(dir.file("clientes.txt").c_str(), 0400);
    const PipedRun run = roda("6  ");
    EXPECT_TRUE(run.output.ends_with(erro_abertura)) << ::testing::PrintToString(run.output);
    EXPECT_EQ(run.output.find(cadastrado), std::string::npos);
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), registro.antigo);
    EXPECT_EQ(modo("clientes.txt"), 0400u);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

TEST_F(ProtectedRegister, ReadOnlyDirectoryWithWritableFileIsRewrittenInPlace) {
    chmod(dir.file("clientes.txt").c_str(), 0640);
    const ino_t antes = inode();
    chmod(dir.path().c_str(), 0500);
    const PipedRun run = roda("6  ");
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), registro.novo);
    EXPECT_EQ(inode(), antes);
    EXPECT_EQ(modo("clientes.txt"), 0640u);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    // The lock needs no write permission either: a second run is refused.
    TerminalSession primeira(dir.path(), como_nobody());
    ASSERT_TRUE(primeira.expect("PARA FINALIZAR:"));
    EXPECT_EQ(roda(" ").exit, exited(1));
}

TEST_F(ProtectedRegister, ReadOnlyDirectoryWithoutFileCannotSave) {
    unlink(dir.file("clientes.txt").c_str());
    chmod(dir.path().c_str(), 0500);
    const PipedRun run = roda(" 6  ");
    EXPECT_EQ(run.output.substr(0, sem_arquivo.size()), sem_arquivo);
    EXPECT_TRUE(run.output.ends_with(erro_abertura));
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST_F(ProtectedRegister, UnreadableFileAtStartEndsTheRunUntouched) {
    // It exists but does not open: the run ends after the message and its
    // key, before the menu, even when the file could be written, since its
    // records were never loaded.
    for (const mode_t permissoes : {mode_t{0000}, mode_t{0200}}) {
        SCOPED_TRACE(permissoes);
        chmod(dir.file("clientes.txt").c_str(), permissoes);
        const PipedRun run = roda(" 6  ");
        EXPECT_EQ(run.output, sem_arquivo);
        EXPECT_EQ(run.exit, exited(1));
        EXPECT_EQ(read_file(dir.file("clientes.txt")), registro.antigo);
        EXPECT_EQ(modo("clientes.txt"), permissoes);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    }
}

TEST(SymlinkedRegister, IsSavedThroughTheLink) {
    ScratchDir dir;
    const auto registro = desordenado_e_salvo(clientes_de_exemplo(20));
    mkdir(dir.file("dados").c_str(), 0700);
    write_file(dir.file("dados/registro"), registro.antigo, 0640);
    ASSERT_EQ(symlink("dados/registro", dir.file("clientes.txt").c_str()), 0);
    const PipedRun run = run_piped(dir.path(), "6  ");
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_EQ(run.exit, exited(0));
    char alvo[64] = {};
    ASSERT_GT(readlink(dir.file("clientes.txt").c_str(), alvo, sizeof alvo - 1), 0);
    EXPECT_STREQ(alvo, "dados/registro");
    EXPECT_EQ(read_file(dir.file("dados/registro")), registro.novo);
    struct stat st {};
    stat(dir.file("dados/registro").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"clientes.txt", "dados"}));
    EXPECT_EQ(list_dir(dir.file("dados")), std::vector<std::string>{"registro"});
}

TEST(SymlinkedRegister, DanglingLinkCreatesItsTarget) {
    ScratchDir dir;
    mkdir(dir.file("dados").c_str(), 0700);
    ASSERT_EQ(symlink("dados/registro", dir.file("clientes.txt").c_str()), 0);
    const PipedRun run = run_piped(dir.path(), " 6  ");
    EXPECT_EQ(run.output.substr(0, sem_arquivo.size()), sem_arquivo);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("dados/registro")), "");
    EXPECT_EQ(list_dir(dir.file("dados")), std::vector<std::string>{"registro"});
}

} // namespace
