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

TEST(RegisterLock, SecondRunIsRefusedAndLeavesTheFileAlone) {
    ScratchDir dir;
    const std::string former = unsorted_and_saved(sample_clients(5)).former;
    write_file(dir.file("clientes.txt"), former + "resto");
    ParkedRun first_run(dir.path());

    // On a terminal: the message, one key, status 1.
    TerminalSession second_run(dir.path());
    ASSERT_TRUE(second_run.expect(crlf(in_use_message)));
    second_run.key('x');
    EXPECT_EQ(second_run.wait_exit(), exited(1));
    EXPECT_EQ(second_run.output(), crlf(in_use_message));
    EXPECT_TRUE(same_mode(second_run.mode(), initial_mode_of_pty()));

    // Through pipes, and with no key at all.
    for (std::string_view typed_input : {"6  ", ""}) {
        const PipedRun r = run_piped(dir.path(), typed_input);
        EXPECT_EQ(r.output, in_use_message);
        EXPECT_EQ(r.exit, exited(1));
    }
    EXPECT_EQ(read_file(dir.file("clientes.txt")), former + "resto");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

TEST(RegisterLock, OtherDirectoriesAreNotLocked) {
    ScratchDir one;
    ScratchDir other;
    write_file(one.file("clientes.txt"), "");
    ParkedRun first_run(one.path());
    const PipedRun r = run_piped(other.path(), "x6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_TRUE(r.output.ends_with(saved_text));
}

TEST(RegisterLock, HoldsThroughTheSaveUntilTheRunEnds) {
    ScratchDir dir;
    const auto registers = unsorted_and_saved(sample_clients(3));
    write_file(dir.file("clientes.txt"), registers.former);
    ParkedRun first_run(dir.path());
    first_run.s.key('6');
    ASSERT_TRUE(first_run.s.expect("continuar\t"));
    first_run.s.key(' ');
    ASSERT_TRUE(first_run.s.expect(crlf(saved_text)));
    // Saved (the file replaced by rename), waiting for the last key.
    EXPECT_EQ(read_file(dir.file("clientes.txt")), registers.saved);
    EXPECT_EQ(run_piped(dir.path(), " ").exit, exited(1));
    first_run.s.key(' ');
    EXPECT_EQ(first_run.s.wait_exit(), exited(0));
    EXPECT_EQ(run_piped(dir.path(), "6  ").exit, exited(0));
}

TEST(RegisterLock, KilledRunDoesNotStopTheNext) {
    ScratchDir dir;
    const auto [former, saved] = unsorted_and_saved(sample_clients(3));
    write_file(dir.file("clientes.txt"), former);
    {
        ParkedRun first_run(dir.path());
        kill(first_run.s.pid(), SIGKILL);
        EXPECT_EQ(first_run.s.wait_exit(), killed_by(SIGKILL));
    }
    EXPECT_EQ(read_file(dir.file("clientes.txt")), former);
    const PipedRun r = run_piped(dir.path(), "6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), saved);
}

TEST(RegisterLock, NextRunRemovesWhatAKilledSaveLeft) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    // What a run killed mid-save leaves, and names that only look alike.
    const std::string leftover = ".clientes.txt" + leftover_mark;
    write_file(dir.file(leftover + "a1B2c3"), "meio registro");
    write_file(dir.file(leftover + "a1B2c"), "outro");
    write_file(dir.file(leftover + "a1B2c3d"), "outro");
    mkdir(dir.file(leftover + "Zz9Zz9").c_str(), 0700);
    const PipedRun r = run_piped(dir.path(), "6  ");
    EXPECT_EQ(r.exit, exited(0));
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{leftover + "Zz9Zz9", leftover + "a1B2c",
                                        leftover + "a1B2c3d", "clientes.txt"}));
}

// A file system that cannot lock at all: the run goes on and saves (the
// identity check at the save stands guard), but, holding no lock, it leaves
// what looks like another run's save in progress.
TEST(RegisterLock, FileSystemThatCannotLockLetsTheRunGoOn) {
    for (const char *error : {"ENOLCK", "EOPNOTSUPP"}) {
        SCOPED_TRACE(error);
        ScratchDir dir;
        const auto [former, saved] = unsorted_and_saved(sample_clients(5));
        write_file(dir.file("clientes.txt"), former);
        const std::string in_progress = ".clientes.txt" + leftover_mark + "a1B2c3";
        write_file(dir.file(in_progress), "meio registro");
        const injected fault;
        const PipedRun r = run_piped(dir.path(), "6  ", fault.options("flock", 1, error));
        EXPECT_TRUE(fault.fired());
        EXPECT_EQ(r.exit, exited(0)) << r.output;
        EXPECT_TRUE(r.output.ends_with(saved_text));
        EXPECT_EQ(read_file(dir.file("clientes.txt")), saved);
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{in_progress, "clientes.txt"}));
    }
}

} // namespace
