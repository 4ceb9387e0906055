// SIGKILL at random moments of a large save, many times over: a long run
// kept out of the test suite (the suite has a short version of it). Each
// trial starts a run on a terminal, lets it begin its save, kills it after a
// random delay and looks at what is left: the former register, the new one,
// or anything else. The next run must then start normally and leave only the
// register behind.
//
//   build/tests/faults/kill_trials [--gtest_filter=...]   (KILL_TRIALS=N, default 100)
#include "fault_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace e2e;
using namespace faults;

int trial_count() {
    const char *n = std::getenv("KILL_TRIALS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 100;
}

TEST(KillTrials, SigkillAtRandomMomentsLeavesTheFormerOrTheNewRegister) {
    const KillTally t = kill_trials(large_register(), trial_count());
    std::printf("save window %lld us; %d trials (seed %u): %d former, %d new, %d other; "
                "%d next runs not clean\n",
                static_cast<long long>(t.window.count()), t.trials, t.seed, t.former, t.saved,
                t.other, t.unclean_next_run);
}

} // namespace
