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

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;

int trial_count() {
    const char *n = std::getenv("KILL_TRIALS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 100;
}

TEST(KillTrials, SigkillAtRandomMomentsLeavesTheFormerOrTheNewRegister) {
    const auto &r = large_register();
    const duration window = save_window(r);
    ASSERT_GT(window.count(), 0);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Microseconds, up to half a window past the save's end.
    std::uniform_int_distribution<long> delay(0, window.count() * 1500 + 1000);
    const int trials = trial_count();
    int former = 0;
    int fresh = 0;
    int other = 0;
    int unclean_next_run = 0;
    for (int i = 0; i < trials; ++i) {
        ScratchDir dir;
        ASSERT_TRUE(kill_during_save(dir.path(), r, std::chrono::microseconds(delay(random))));
        switch (check_register(dir.path(), r.former, r.saved)) {
        case Outcome::former:
            ++former;
            break;
        case Outcome::saved:
            ++fresh;
            break;
        case Outcome::other:
            ++other;
            ADD_FAILURE() << "seed " << seed << ", trial " << i << ": neither register";
            break;
        }
        const PipedRun next = run_piped(dir.path(), "", {}, 60s);
        const bool clean = next.exit == exited(0) &&
                           list_dir(dir.path()) == std::vector<std::string>{"clientes.txt"};
        unclean_next_run += clean ? 0 : 1;
        EXPECT_TRUE(clean) << "seed " << seed << ", trial " << i << ": " << next.exit;
    }
    std::printf("save window %lld ms; %d trials (seed %u): %d former, %d new, %d other; "
                "%d next runs not clean\n",
                static_cast<long long>(window.count()), trials, seed, former, fresh, other,
                unclean_next_run);
}

} // namespace
