// A disk that fills up or fails while the register is saved, and memory that
// runs out while it is loaded: the failure is reported, the former register
// stays whole, no new file is left and the exit status says it failed.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// A failed save through pipes: its message in place of the success one,
// status 1, the former register untouched, nothing else in the directory.
void check_failure(const std::string &dir, const PipedRun &run, const std::string &former) {
    expect_failed_save(dir, run, former);
    EXPECT_EQ(run.output.find(saved_text), std::string::npos);
}

void check_success(const std::string &dir, const PipedRun &run, const std::string &saved) {
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_TRUE(same_bytes(saved, read_file(dir + "/clientes.txt")));
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

struct SizeLimit {
    rlim_t limit;
    std::size_t records;
    bool fits;
    // SIGXFSZ as the program finds it: at SIG_DFL a write past the limit
    // would end the run unless the program ignores the signal itself.
    void (*on_excess)(int) = SIG_IGN;
};

// The parameters as the test list and failures show them, never the raw
// bytes of the struct.
void PrintTo(const SizeLimit &l, std::ostream *os) {
    *os << l.records << " records under " << l.limit << " bytes, SIGXFSZ "
        << (l.on_excess == SIG_DFL ? "at its default" : "ignored");
}

class FileSizeLimit : public ::testing::TestWithParam<SizeLimit> {};

TEST_P(FileSizeLimit, SaveFailsWholeOrSucceeds) {
    const auto [limit, records, fits, on_excess] = GetParam();
    const auto [former, saved] = unsorted_and_saved(sample_clients(records));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), former);
    const PipedRun run =
        run_piped(dir.path(), "6  ", prepared([limit = limit, on_excess = on_excess] {
                      set_limit(RLIMIT_FSIZE, limit);
                      signal(SIGXFSZ, on_excess);
                  }));
    if (fits) {
        check_success(dir.path(), run, saved);
    } else {
        check_failure(dir.path(), run, former);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(SizeLimit{0, 100, false}, SizeLimit{71, 100, false},
                                           SizeLimit{72, 100, false}, SizeLimit{1000, 100, false},
                                           SizeLimit{100 * 72 - 1, 100, false},
                                           SizeLimit{71, 1, false}, SizeLimit{72, 1, true},
                                           SizeLimit{1000, 100, false, SIG_DFL}),
                         [](const auto &info) {
                             const SizeLimit &p = info.param;
                             return std::to_string(p.records) + "_records_under_" +
                                    std::to_string(p.limit) + "_bytes" +
                                    (p.on_excess == SIG_DFL ? "_signal_at_default" : "");
                         });

struct InjectedFault {
    const char *operation;
    const char *error;
};

void PrintTo(const InjectedFault &f, std::ostream *os) {
    *os << f.operation << " fails with " << f.error;
}

class InjectedError : public ::testing::TestWithParam<InjectedFault> {};

// Fails the Nth call of one kind with EIO or ENOSPC, for every N until a run
// makes fewer such calls.
TEST_P(InjectedError, AtEachCallInTurn) {
    const auto [operation, error] = GetParam();
    const auto [former, saved] = unsorted_and_saved(sample_clients(5000, 5));
    int failures = 0;
    int harmless = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 50);
        ScratchDir dir;
        write_file(dir.file("clientes.txt"), former);
        const injected fault;
        const PipedRun run = run_piped(dir.path(), "6  ", fault.options(operation, n, error));
        const bool fired = fault.fired();
        const Outcome d = check_register(dir.path(), former, saved);
        if (!fired) {
            check_success(dir.path(), run, saved);
            break;
        }
        if (run.exit == exited(0)) {
            // Only a close may fail and change nothing (the close after
            // loading, the close of the directory). A failed fsync may have
            // lost what it covered, whichever file it was: never a success.
            EXPECT_STREQ(operation, "close")
                << "a failed " << operation << " at call " << n << " was taken for a complete save";
            check_success(dir.path(), run, saved);
            ++harmless;
            continue;
        }
        ++failures;
        if (d == Outcome::saved) {
            // Only the directory's fsync comes after the rename: the new
            // register stands, but its rename may not survive a crash.
            EXPECT_STREQ(operation, "fsync") << "call " << n;
            expect_failed_save(dir.path(), run, saved);
        } else {
            check_failure(dir.path(), run, former);
        }
    }
    std::printf("%s %s: %d failed saves, %d harmless calls\n", operation, error, failures,
                harmless);
    EXPECT_GE(failures, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedError,
    ::testing::Values(InjectedFault{"write", "EIO"}, InjectedFault{"write", "ENOSPC"},
                      InjectedFault{"fsync", "EIO"}, InjectedFault{"fsync", "ENOSPC"},
                      InjectedFault{"close", "EIO"}, InjectedFault{"close", "ENOSPC"},
                      InjectedFault{"rename", "EIO"}, InjectedFault{"rename", "ENOSPC"}),
    [](const auto &info) { return std::string(info.param.operation) + "_" + info.param.error; });

// Loading a register bigger than the address space allows: the message, one
// key, status 1, the file as it was, no core.
TEST(OutOfMemoryWhileLoading, EndsWithItsMessageAndLeavesTheFile) {
    if (under_sanitizer()) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
    }
    const std::string former = oracle::encode_all(sample_clients(1000000, 9));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), former);
    for (rlim_t megabytes : {40, 80, 110}) {
        for (std::string_view typed_input : {" 6  ", ""}) {
            const PipedRun run = run_piped(dir.path(), typed_input, prepared([megabytes] {
                                               set_limit(RLIMIT_AS, megabytes << 20);
                                               no_core();
                                           }));
            EXPECT_EQ(run.output, "\nErro na alocacao de memoria\n") << megabytes << " MiB";
            EXPECT_EQ(run.exit, exited(1)) << megabytes << " MiB";
            EXPECT_TRUE(same_bytes(former, read_file(dir.file("clientes.txt"))));
            EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
        }
    }
}

} // namespace
