// A run that dies in the middle of its save: killed with SIGKILL at random
// moments while a large register is written, and ended by _exit at each
// write, fsync, close or rename in turn. The file is always the former
// register or the whole new one, and the next run starts normally and clears
// away the new file the dead one left.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// The next run loads whatever was left, ends at end of input (saving), and
// leaves only the register behind.
void next_run_starts(const std::string &dir) {
    const PipedRun r = run_piped(dir, "", {}, 60s);
    EXPECT_EQ(r.exit, exited(0)) << r.output;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

TEST(KilledMidSave, SigkillAtRandomMomentsOfALargeSave) {
    const KillTally t = kill_trials(large_register(), 16);
    std::printf("save window %lld us; %d trials: %d former, %d new register (seed %u)\n",
                static_cast<long long>(t.window.count()), t.trials, t.former, t.saved, t.seed);
}

// Ends the run by _exit at the Nth write, fsync, close or rename on a file,
// for every N until a run completes without reaching it.
TEST(KilledMidSave, ExitAtEachFileCallInTurn) {
    const auto [former, saved] = unsorted_and_saved(sample_clients(5000, 3));
    int steps = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 100) << "the save never completed";
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), former);
        const injected fault;
        const PipedRun run =
            run_piped(dir.path(), "6  ", fault.options("write,fsync,close,rename", n, "sair"));
        const bool fired = fault.fired();
        const Outcome d = check_register(dir.path(), former, saved);
        EXPECT_NE(d, Outcome::other) << "call " << n;
        if (!fired) {
            EXPECT_EQ(run.exit, exited(0));
            EXPECT_EQ(d, Outcome::saved);
            EXPECT_TRUE(temporaries(dir.path()).empty());
            break;
        }
        EXPECT_EQ(run.exit, exited(77)) << "call " << n;
        ++steps;
        next_run_starts(dir.path());
    }
    std::printf("ended at each of %d file calls of a load and save\n", steps);
    EXPECT_GE(steps, 8); // a load's close, writes, fsync, close, rename, directory fsync
}

} // namespace
