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
        if (!can_switch_user()) {
            GTEST_SKIP() << "needs root to drop to the user nobody";
        }
        write_file(dir.file("clientes.txt"), registers.former);
        give_to_nobody(dir.path());
    }
    PipedRun run_once(std::string_view typed_input) {
        return run_piped(dir.path(), typed_input, as_nobody());
    }
    mode_t mode(const std::string &nome) const {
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
    BeforeAndAfter registers = unsorted_and_saved(sample_clients(20));
};

TEST_F(ProtectedRegister, ReadOnlyFileIsLoadedButNotReplaced) {
    chmod(dir.file("clientes.txt").c_str(), 0400);
    const PipedRun run = run_once("6  ");
    expect_failed_save(dir.path(), run, registers.former, open_error_message);
    EXPECT_EQ(run.output.find(saved_text), std::string::npos);
    EXPECT_EQ(mode("clientes.txt"), 0400u);
}

TEST_F(ProtectedRegister, ReadOnlyDirectoryWithWritableFileIsRewrittenInPlace) {
    chmod(dir.file("clientes.txt").c_str(), 0640);
    const ino_t before = inode();
    chmod(dir.path().c_str(), 0500);
    const PipedRun run = run_once("6  ");
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), registers.saved);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(mode("clientes.txt"), 0640u);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    // The lock needs no write permission either: a second run is refused.
    TerminalSession first_run(dir.path(), as_nobody());
    ASSERT_TRUE(first_run.expect(crlf(menu_end)));
    EXPECT_EQ(run_once(" ").exit, exited(1));
}

TEST_F(ProtectedRegister, ReadOnlyDirectoryWithoutFileCannotSave) {
    unlink(dir.file("clientes.txt").c_str());
    chmod(dir.path().c_str(), 0500);
    const PipedRun run = run_once(" 6  ");
    EXPECT_EQ(run.output.substr(0, no_file_text.size()), no_file_text);
    EXPECT_TRUE(run.output.ends_with(open_error_message));
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST_F(ProtectedRegister, UnreadableFileAtStartEndsTheRunUntouched) {
    // It exists but does not open: the run ends after the message and its
    // key, before the menu, even when the file could be written, since its
    // records were never loaded.
    for (const mode_t permissions_of : {mode_t{0000}, mode_t{0200}}) {
        SCOPED_TRACE(permissions_of);
        chmod(dir.file("clientes.txt").c_str(), permissions_of);
        const PipedRun run = run_once(" 6  ");
        expect_ended_at_start(dir.path(), run, registers.former);
        EXPECT_EQ(mode("clientes.txt"), permissions_of);
    }
}

TEST_F(ProtectedRegister, DirectoryThatCannotBeReadEndsTheRunUntouched) {
    // Writable but not readable: no lock can be taken on it and no save
    // could sync it, so the run stops before loading, as for a register
    // that cannot be read, and a second run is not let in meanwhile.
    for (const mode_t permissions_of : {mode_t{0333}, mode_t{0300}}) {
        SCOPED_TRACE(permissions_of);
        chmod(dir.path().c_str(), permissions_of);
        const PipedRun run = run_once(" 6  ");
        expect_ended_at_start(dir.path(), run, registers.former);
        EXPECT_EQ(mode("clientes.txt"), 0600u);
    }
}

TEST(SymlinkedRegister, IsSavedThroughTheLink) {
    ScratchDir dir;
    const auto registers = unsorted_and_saved(sample_clients(20));
    mkdir(dir.file("dados").c_str(), 0700);
    write_file(dir.file("dados/registro"), registers.former, 0640);
    ASSERT_EQ(symlink("dados/registro", dir.file("clientes.txt").c_str()), 0);
    const PipedRun run = run_piped(dir.path(), "6  ");
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_EQ(run.exit, exited(0));
    char target[64] = {};
    ASSERT_GT(readlink(dir.file("clientes.txt").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "dados/registro");
    EXPECT_EQ(read_file(dir.file("dados/registro")), registers.saved);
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
    EXPECT_EQ(run.output.substr(0, no_file_text.size()), no_file_text);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("dados/registro")), "");
    EXPECT_EQ(list_dir(dir.file("dados")), std::vector<std::string>{"registro"});
}

TEST(SymlinkedRegister, LinkThatCannotBeFollowedEndsTheRunAtStart) {
    // A loop, and a link through a regular file as if it were a directory:
    // the lock falls back to the link's own directory, the load fails.
    for (const char *target : {"clientes.txt", "arquivo/registro"}) {
        SCOPED_TRACE(target);
        ScratchDir dir;
        write_file(dir.file("arquivo"), "x");
        ASSERT_EQ(symlink(target, dir.file("clientes.txt").c_str()), 0);
        const PipedRun run = run_piped(dir.path(), " 6  ");
        EXPECT_EQ(run.output, no_file_text);
        EXPECT_EQ(run.exit, exited(1));
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"arquivo", "clientes.txt"}));
        EXPECT_EQ(read_file(dir.file("arquivo")), "x");
    }
}

TEST(SymlinkedRegister, LinkIntoAMissingDirectoryEndsTheRunAtStart) {
    ScratchDir dir;
    ASSERT_EQ(symlink("dados/registro", dir.file("clientes.txt").c_str()), 0);
    const PipedRun run = run_piped(dir.path(), " 6  ");
    EXPECT_EQ(run.output, no_file_text);
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

} // namespace
