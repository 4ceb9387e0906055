// What surrounds the save: a register that exists but cannot be read ends the
// run untouched, the save replaces only the file the load saw and only while
// it holds the bytes the load read (a change of mode, links or times alone
// is kept), the in-place
// rewrite is taken only for a directory that refuses new files and fails the
// save on any failed call, one lock covers every path to a file, only the
// save's own leftovers are removed, a failed directory sync is reported, and
// the group of a shared register is kept.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <ostream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

struct stat_of {
    explicit stat_of(const std::string &path) { lstat(path.c_str(), &st); }
    struct stat st {};
};

// ---- A register that exists but cannot be read whole --------------------

struct load_fault {
    const char *name;
    const char *calls;
    long nth;
    const char *error;
};

// The parameters as the test list and failures show them: what fails and
// how, never the raw bytes of the struct.
void PrintTo(const load_fault &f, std::ostream *os) {
    *os << f.calls << " call " << f.nth << " fails with " << f.error;
}

class UnreadableAtStart : public ::testing::TestWithParam<load_fault> {};

TEST_P(UnreadableAtStart, EndsTheRunBeforeTheMenuLeavingTheFile) {
    const auto [name, calls, nth, error] = GetParam();
    const auto reg = unsorted_and_saved(sample_clients(20));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former);
    injected fault;
    // Reads of at most 720 bytes: the second read is the middle of the file.
    const PipedRun run = run_piped(
        dir.path(), " 6  ",
        fault.options(calls, nth, error, {"FALHA_NOME=clientes.txt", "FALHA_LEITURA=720"}));
    ASSERT_TRUE(fault.fired());
    expect_ended_at_start(dir.path(), run, reg.former);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableAtStart,
                         ::testing::Values(load_fault{"open_EMFILE", "open", 1, "EMFILE"},
                                           load_fault{"open_ENFILE", "open", 1, "ENFILE"},
                                           load_fault{"open_EIO", "open", 1, "EIO"},
                                           load_fault{"open_ENOMEM", "open", 1, "ENOMEM"},
                                           load_fault{"first_read_EIO", "read", 1, "EIO"},
                                           load_fault{"mid_file_read_EIO", "read", 2, "EIO"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UnreadableAtStart, WithoutAnyKeyItEndsAllTheSame) {
    const auto reg = unsorted_and_saved(sample_clients(3));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former);
    injected fault;
    const PipedRun run =
        run_piped(dir.path(), "", fault.options("open", 1, "EMFILE", {"FALHA_NOME=clientes.txt"}));
    ASSERT_TRUE(fault.fired());
    expect_ended_at_start(dir.path(), run, reg.former);
}

// ---- The save replaces only the file the load saw -----------------------

struct change_during_run {
    const char *name;
    bool exists_at_start;
    void (*change)(const ScratchDir &dir);
};

void PrintTo(const change_during_run &c, std::ostream *os) {
    *os << c.name;
}

class ChangedDuringRun : public ::testing::TestWithParam<change_during_run> {};

TEST_P(ChangedDuringRun, IsNotReplaced) {
    const auto [name, exists_at_start, change] = GetParam();
    ScratchDir dir;
    if (exists_at_start) {
        write_file(dir.file("clientes.txt"), unsorted_and_saved(sample_clients(4)).former);
    }
    ParkedRun run(dir.path(), !exists_at_start);
    change(dir);
    const std::string theirs = read_file(dir.file("clientes.txt"));
    ASSERT_TRUE(run.finish_with(write_error_message)) << ::testing::PrintToString(run.s.output());
    EXPECT_EQ(run.s.wait_exit(), exited(1));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), theirs);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

void append_a_client(const ScratchDir &dir) {
    const std::string path = dir.file("clientes.txt");
    write_file(path, read_file(path) + oracle::encode({9, "Outro", "", 1, ""}));
}

void replace_by_rename(const ScratchDir &dir) {
    write_file(dir.file("novo"), oracle::encode({9, "Outro", "", 1, ""}));
    rename(dir.file("novo").c_str(), dir.file("clientes.txt").c_str());
}

void create_one(const ScratchDir &dir) {
    write_file(dir.file("clientes.txt"), oracle::encode({9, "Outro", "", 1, ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDuringRun,
    ::testing::Values(change_during_run{"appended_to", true, append_a_client},
                      change_during_run{"replaced_by_rename", true, replace_by_rename},
                      change_during_run{"created_when_none_existed", false, create_one}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The content decides, not the times ---------------------------------

// A change made while the run waits at its menu, to a register of mode 0644
// whose modification time at the load is `loaded`.
struct content_case {
    const char *name;
    void (*change)(const std::string &path, const timespec &loaded);
    bool kept;         // the bytes are still the load's: the save goes through
    mode_t mode_after; // of the saved register, when kept
};

void PrintTo(const content_case &c, std::ostream *os) {
    *os << c.name;
}

// The former register with one letter of its first name changed: the same
// size, other bytes, and not what the run's save would write either.
void other_bytes_same_time(const std::string &path, const timespec &loaded) {
    std::string bytes = read_file(path);
    bytes[oracle::nome_at] ^= 0x20;
    write_file(path, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, loaded};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

const content_case content_cases[] = {
    {"same_size_mtime_set_back", other_bytes_same_time, false, 0},
    {"chmod_0600", [](const std::string &p, const timespec &) { chmod(p.c_str(), 0600); }, true,
     0600},
    {"chmod_0640", [](const std::string &p, const timespec &) { chmod(p.c_str(), 0640); }, true,
     0640},
    {"hard_link",
     [](const std::string &p, const timespec &) { link(p.c_str(), (p + ".2").c_str()); }, true,
     0644},
    {"touch",
     [](const std::string &p, const timespec &) { utimensat(AT_FDCWD, p.c_str(), nullptr, 0); },
     true, 0644},
};

// The options of a run whose save rewrites the register in place (the
// directory refuses new files), or of an ordinary one.
e2e::Options save_path(const injected &shim, bool in_place, std::string_view calls = "",
                       long nth = 0, std::vector<std::string> extra = {}) {
    if (!in_place && calls.empty()) {
        return {};
    }
    if (in_place) {
        extra.emplace_back("FALHA_SEMPRE=mkostemp=EACCES");
    }
    return shim.options(calls, nth, "EIO", extra);
}

class ContentDecides : public ::testing::TestWithParam<std::tuple<content_case, bool>> {};

// The register changed, or only its times, mode or links, during the run:
// the save refuses other bytes whatever the times say, and goes through,
// with the mode the register has now, when the bytes are the load's.
TEST_P(ContentDecides, OnlyOtherBytesRefuseTheSave) {
    const auto &[c, in_place] = GetParam();
    const auto reg = unsorted_and_saved(sample_clients(20));
    ScratchDir dir;
    const std::string path = dir.file("clientes.txt");
    write_file(path, reg.former, 0644);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const struct stat loaded = stat_of(path).st;
    const injected shim;
    ParkedRun run(dir.path(), false, save_path(shim, in_place));
    c.change(path, loaded.st_mtim);
    const std::string theirs = read_file(path);
    ASSERT_TRUE(run.finish_with(c.kept ? saved_text : write_error_message))
        << ::testing::PrintToString(run.s.output());
    EXPECT_EQ(run.s.wait_exit(), exited(c.kept ? 0 : 1));
    const struct stat after = stat_of(path).st;
    if (c.kept) {
        EXPECT_TRUE(same_bytes(reg.saved, read_file(path)));
        EXPECT_EQ(after.st_mode & 07777, c.mode_after);
        EXPECT_EQ(after.st_ino == loaded.st_ino, in_place);
    } else {
        EXPECT_EQ(read_file(path), theirs);
        EXPECT_EQ(after.st_ino, loaded.st_ino);
    }
    std::vector<std::string> expected = {"clientes.txt"};
    if (file_exists(path + ".2")) {
        expected.push_back("clientes.txt.2");
    }
    std::vector<std::string> names = list_dir(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, ContentDecides,
                         ::testing::Combine(::testing::ValuesIn(content_cases), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_in_place" : "_renamed");
                         });

// A register whose mode changed during the run is read again at the save;
// a failed read there fails the save and leaves the register as it is.
TEST(ContentDecides, AFailedReadAgainFailsTheSave) {
    for (const bool in_place : {false, true}) {
        const auto reg = unsorted_and_saved(sample_clients(20));
        ScratchDir dir;
        const std::string path = dir.file("clientes.txt");
        write_file(path, reg.former);
        const injected fault;
        // Reads of 720 bytes: the load's are the first three (the last at
        // the end of the file), the save's read again the fourth.
        ParkedRun run(dir.path(), false,
                      save_path(fault, in_place, "read", 4, {"FALHA_LEITURA=720"}));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_TRUE(run.finish_with(write_error_message)) << in_place;
        EXPECT_EQ(run.s.wait_exit(), exited(1)) << in_place;
        EXPECT_TRUE(fault.fired()) << in_place;
        EXPECT_EQ(read_file(path), reg.former) << in_place;
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"}) << in_place;
    }
}

// ---- The in-place rewrite -----------------------------------------------

struct creation_fault {
    const char *error;
    bool in_place; // the directory refuses new files for permission
};

void PrintTo(const creation_fault &f, std::ostream *os) {
    *os << "mkostemp fails with " << f.error
        << (f.in_place ? ", saved in place" : ", the save fails");
}

class NewFileRefused : public ::testing::TestWithParam<creation_fault> {};

TEST_P(NewFileRefused, OnlyPermissionSendsTheSaveInPlace) {
    const auto [error, in_place] = GetParam();
    const auto reg = unsorted_and_saved(sample_clients(300));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former);
    const ino_t inode = stat_of(dir.file("clientes.txt")).st.st_ino;
    injected fault;
    const PipedRun run = run_piped(dir.path(), "6  ", fault.options("mkostemp", 1, error));
    ASSERT_TRUE(fault.fired());
    if (in_place) {
        EXPECT_TRUE(run.output.ends_with(saved_text));
        EXPECT_EQ(run.exit, exited(0));
        EXPECT_TRUE(same_bytes(reg.saved, read_file(dir.file("clientes.txt"))));
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    } else {
        expect_failed_save(dir.path(), run, reg.former, open_error_message);
    }
    EXPECT_EQ(stat_of(dir.file("clientes.txt")).st.st_ino, inode);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, NewFileRefused,
    ::testing::Values(creation_fault{"ENOSPC", false}, creation_fault{"EDQUOT", false},
                      creation_fault{"EMFILE", false}, creation_fault{"ENAMETOOLONG", false},
                      creation_fault{"EIO", false}, creation_fault{"EACCES", true},
                      creation_fault{"EPERM", true}),
    [](const auto &info) { return std::string(info.param.error); });

struct in_place_fault {
    const char *name;
    const char *call;
    const char *error;
    bool while_reserving; // before any write: no byte may change
};

void PrintTo(const in_place_fault &f, std::ostream *os) {
    *os << f.call << " fails with " << f.error;
}

class InPlaceRewrite : public ::testing::TestWithParam<in_place_fault> {};

// A directory that refuses new files, a new list longer than the former one
// and one call of the rewrite failing. While the space is reserved the
// failure changes no byte; once the writes began the file may hold part of
// each list, and the failure is reported all the same.
TEST_P(InPlaceRewrite, FailedCallFailsTheSave) {
    const auto [name, call, error, while_reserving] = GetParam();
    const auto former = unsorted_and_saved(sample_clients(3)).former;
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), former);
    injected fault;
    const PipedRun run =
        run_piped(dir.path(), "1\n10\nNovo Cliente\n11144477735\n100\n01/01/2000\n 6  ",
                  fault.options(call, 1, error, {"FALHA_SEMPRE=mkostemp=EACCES"}));
    ASSERT_TRUE(fault.fired());
    if (while_reserving) {
        expect_failed_save(dir.path(), run, former);
    } else {
        EXPECT_TRUE(run.output.ends_with(write_error_message))
            << ::testing::PrintToString(run.output);
        EXPECT_EQ(run.exit, exited(1));
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InPlaceRewrite,
    ::testing::Values(in_place_fault{"reservation_ENOSPC", "fallocate", "ENOSPC", true},
                      in_place_fault{"reservation_EDQUOT", "fallocate", "EDQUOT", true},
                      in_place_fault{"write_EIO", "write", "EIO", false},
                      in_place_fault{"write_ENOSPC", "write", "ENOSPC", false},
                      in_place_fault{"fdatasync_EIO", "fdatasync", "EIO", false},
                      in_place_fault{"ftruncate_EIO", "ftruncate", "EIO", false},
                      in_place_fault{"fsync_EIO", "fsync", "EIO", false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Each step of the save failing, or interrupted -----------------------

struct save_step {
    const char *name;
    const char *call;
    long nth;
    const char *error;
    std::vector<std::string> extra; // further shim settings
    bool first_run;                 // no register before the run
    bool removes_all;               // the session removes the only client
    enum { fails_whole, fails_saved, fails_mixed, succeeds } outcome;
    bool fires = true; // the failing call is made at all
};

void PrintTo(const save_step &s, std::ostream *os) {
    *os << "call " << s.nth << " to " << s.call << " fails with " << s.error
        << (s.first_run ? ", no register before the run" : "");
}

class SaveStep : public ::testing::TestWithParam<save_step> {};

// One call of the save failing (or interrupted by a signal, which is
// retried), and what that leaves: the former register and nothing beside it,
// the new one reported as not safely saved, or a complete save.
TEST_P(SaveStep, LeavesWhatItsFailureAllows) {
    const save_step &p = GetParam();
    const auto [former, saved] = unsorted_and_saved(sample_clients(p.removes_all ? 1 : 20));
    ScratchDir dir;
    if (!p.first_run) {
        write_file(dir.file("clientes.txt"), former);
    }
    std::string typed = p.first_run ? " " : "";
    if (p.removes_all) {
        typed += '3';
        typed += std::to_string(sample_clients(1)[0].codigo);
        typed += "\n ";
    }
    typed += "6  ";
    const injected fault;
    const PipedRun run =
        run_piped(dir.path(), typed, fault.options(p.call, p.nth, p.error, p.extra));
    EXPECT_EQ(fault.fired(), p.fires);
    switch (p.outcome) {
    case save_step::fails_whole:
        if (p.first_run) {
            EXPECT_TRUE(run.output.ends_with(write_error_message));
            EXPECT_EQ(run.exit, exited(1));
            EXPECT_TRUE(list_dir(dir.path()).empty());
        } else {
            expect_failed_save(dir.path(), run, former);
        }
        break;
    case save_step::fails_saved:
        expect_failed_save(dir.path(), run, saved);
        break;
    case save_step::fails_mixed:
        EXPECT_TRUE(run.output.ends_with(write_error_message));
        EXPECT_EQ(run.exit, exited(1));
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
        break;
    case save_step::succeeds:
        EXPECT_TRUE(run.output.ends_with(saved_text)) << run.output;
        EXPECT_EQ(run.exit, exited(0));
        EXPECT_EQ(read_file(dir.file("clientes.txt")), p.removes_all ? "" : saved);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
        break;
    }
}

const std::vector<std::string> in_place = {"FALHA_SEMPRE=mkostemp=EACCES"};

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveStep,
    ::testing::Values(
        // The new file's mode cannot be set: the register's, or the 0600 of
        // a first one.
        save_step{
            "mode_of_the_new_file", "fchmod", 1, "EIO", {}, false, false, save_step::fails_whole},
        save_step{"mode_of_a_first_register",
                  "fchmod",
                  1,
                  "EIO",
                  {},
                  true,
                  false,
                  save_step::fails_whole},
        // The directory, opened a third time (after the lock's and the
        // cleaning's) to sync the rename, cannot be.
        save_step{"directory_open_after_the_rename",
                  "open",
                  3,
                  "EIO",
                  {"FALHA_NOME=."},
                  false,
                  false,
                  save_step::fails_saved},
        // In place, the close after the last sync (the load's comes first).
        save_step{"in_place_close", "close", 2, "EIO", in_place, false, false,
                  save_step::fails_mixed},
        // In place with nothing left to write: no space to reserve, so a
        // full disk does not stop the save.
        save_step{"in_place_empty_list", "fallocate", 1, "ENOSPC", in_place, false, true,
                  save_step::succeeds, false},
        // Interrupted by a signal, each call is made again.
        save_step{"lock_interrupted", "flock", 1, "EINTR", {}, false, false, save_step::succeeds},
        save_step{"write_interrupted", "write", 1, "EINTR", {}, false, false, save_step::succeeds},
        save_step{"reservation_interrupted", "fallocate", 1, "EINTR", in_place, false, false,
                  save_step::succeeds}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- One lock for every path to the file --------------------------------

TEST(SymlinkedRegister, OneFileReachedFromTwoDirectoriesTakesOneLock) {
    ScratchDir dir;
    for (const char *sub : {"a", "b", "dados"}) {
        mkdir(dir.file(sub).c_str(), 0700);
    }
    const auto reg = unsorted_and_saved(sample_clients(5));
    write_file(dir.file("dados/clientes.txt"), reg.former);
    ASSERT_EQ(symlink("../dados/clientes.txt", dir.file("a/clientes.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("dados/clientes.txt").c_str(), dir.file("b/clientes.txt").c_str()),
              0);
    ParkedRun first(dir.file("a"));
    // A save of the first run in progress, as a second run would find it.
    const std::string in_progress = dir.file("dados/.clientes.txt" + leftover_mark + "a1B2c3");
    write_file(in_progress, "meio registro");
    // Through the other link, and in the file's own directory.
    for (const char *other : {"b", "dados"}) {
        const PipedRun second = run_piped(dir.file(other), "6  ");
        EXPECT_EQ(second.output, in_use_message) << other;
        EXPECT_EQ(second.exit, exited(1)) << other;
    }
    EXPECT_TRUE(file_exists(in_progress));
    unlink(in_progress.c_str());
    ASSERT_TRUE(first.finish_with(saved_text));
    EXPECT_EQ(first.s.wait_exit(), exited(0));
    EXPECT_EQ(read_file(dir.file("dados/clientes.txt")), reg.saved);
    EXPECT_EQ(list_dir(dir.file("dados")), std::vector<std::string>{"clientes.txt"});
}

TEST(SymlinkedRegister, LeftoversAreCleanedBesideTheFileReached) {
    ScratchDir dir;
    mkdir(dir.file("dados").c_str(), 0700);
    write_file(dir.file("dados/registro"), "");
    ASSERT_EQ(symlink("dados/registro", dir.file("clientes.txt").c_str()), 0);
    write_file(dir.file("dados/.registro" + leftover_mark + "Zz9Zz9"), "meio registro");
    const PipedRun run = run_piped(dir.path(), "6  ");
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(list_dir(dir.file("dados")), std::vector<std::string>{"registro"});
}

// ---- Only our own leftovers are removed ---------------------------------

TEST(Leftovers, HandMadeCopiesAndOtherFilesSurviveStartUp) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    const std::string ours = ".clientes.txt" + leftover_mark;
    const std::vector<std::string> kept = {
        ".clientes.txt.backup", // the operator's own copies
        ".clientes.txt.copia1",
        ".clientes.txt.a1B2c3", // the shape new files once had
        ours + "a1B2c",         // one character short
        ours + "a1B2c3d",       // one too many
        ours + "a1B2-3",        // no letter or digit
        ours + "a1B2c:",
        ours + "a1B2c@", // just past the digits, just before
        ours + "a1B2c[",
        ours + "a1B2c`",                             // the capitals, just past them,
        ours + "a1B2c{",                             // around the small letters
        std::string("x").append(ours, 1) + "a1B2c3", // no leading dot
        ".clientes.txt.cad_client-nova.a1B2c3",      // another mark of the same length
        ".outro.txt" + leftover_mark + "a1B2c3",     // another file's
        ours + "link01",                             // a symbolic link of that shape
    };
    for (const std::string &name : kept) {
        if (name == ours + "link01") {
            ASSERT_EQ(symlink("clientes.txt", dir.file(name).c_str()), 0);
        } else {
            write_file(dir.file(name), "copia");
        }
    }
    write_file(dir.file(ours + "a1B2c3"), "meio registro");
    if (can_switch_user()) {
        // Another user's file of the exact shape is not ours to remove.
        write_file(dir.file(ours + "nobody"), "alheio");
        give_to_nobody(dir.file(ours + "nobody"));
        ASSERT_EQ(stat_of(dir.file(ours + "nobody")).st.st_uid, 65534u);
    }
    const PipedRun run = run_piped(dir.path(), "6  ");
    EXPECT_EQ(run.exit, exited(0));
    std::vector<std::string> expected = kept;
    expected.push_back("clientes.txt");
    if (can_switch_user()) {
        expected.push_back(ours + "nobody");
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = list_dir(dir.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(read_file(dir.file(".clientes.txt.backup")), "copia");
}

// Root saving another user's register hands the new file to that user
// before the rename; killed there, it leaves that user's copy of the data,
// which root's next run must clear. A third user's file of that shape, and
// a directory of it, stay.
TEST(Leftovers, ThoseOfTheRegistersOwnerAreRemovedByRoot) {
    if (!can_switch_user()) {
        GTEST_SKIP() << "needs root to save another user's register";
    }
    const auto reg = unsorted_and_saved(sample_clients(20));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former, 0600);
    give_to_nobody(dir.file("clientes.txt"));
    const injected fault;
    const PipedRun killed = run_piped(dir.path(), "6  ", fault.options("rename", 1, "sair"));
    ASSERT_TRUE(fault.fired());
    ASSERT_EQ(killed.exit, exited(77));
    const std::vector<std::string> left = temporaries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(stat_of(dir.file(left[0])).st.st_uid, 65534u);
    const std::string ours = ".clientes.txt" + leftover_mark;
    write_file(dir.file(ours + "third1"), "alheio");
    ASSERT_EQ(lchown(dir.file(ours + "third1").c_str(), 12345, 12345), 0);
    ASSERT_EQ(mkdir(dir.file(ours + "subdir").c_str(), 0700), 0);
    give_to_nobody(dir.file(ours + "subdir"));

    const PipedRun next = run_piped(dir.path(), "6  ");
    EXPECT_EQ(next.exit, exited(0)) << next.output;
    EXPECT_EQ(read_file(dir.file("clientes.txt")), reg.saved);
    EXPECT_EQ(stat_of(dir.file("clientes.txt")).st.st_uid, 65534u);
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{ours + "subdir", ours + "third1", "clientes.txt"}));
}

// ---- The directory sync after the rename ---------------------------------

TEST(DirectorySyncFailure, IsReportedWhileTheFileHoldsTheNewList) {
    const auto reg = unsorted_and_saved(sample_clients(20));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former);
    injected fault;
    // The first fsync is the new file's, the second the directory's.
    const PipedRun run = run_piped(dir.path(), "6  ", fault.options("fsync", 2, "EIO"));
    ASSERT_TRUE(fault.fired());
    expect_failed_save(dir.path(), run, reg.saved);
}

// ---- A register shared by a group ----------------------------------------

struct shared_register {
    const char *name;
    bool member; // the operator belongs to the register's group
    mode_t directory_mode;
    mode_t file_mode;
    mode_t mode_after;
    gid_t group_after; // 0: the register's group
};

void PrintTo(const shared_register &r, std::ostream *os) {
    *os << r.name;
}

class GroupRegister : public ::testing::TestWithParam<shared_register> {};

TEST_P(GroupRegister, SavedByAnotherUserKeepsItsGroupOrClosesIt) {
    if (!can_switch_user()) {
        GTEST_SKIP() << "needs root to run as an unprivileged user";
    }
    const group *staff = getgrnam("staff");
    if (staff == nullptr) {
        GTEST_SKIP() << "no group staff";
    }
    const gid_t group_id = staff->gr_gid;
    const auto p = GetParam();
    const auto reg = unsorted_and_saved(sample_clients(10));
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), reg.former, p.file_mode);
    ASSERT_EQ(chown(dir.file("clientes.txt").c_str(), 1, group_id), 0); // daemon:staff
    ASSERT_EQ(chmod(dir.file("clientes.txt").c_str(), p.file_mode), 0);
    ASSERT_EQ(chown(dir.path().c_str(), 0, group_id), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), p.directory_mode), 0);
    Options o = as_nobody();
    o.before_exec = [member = p.member, group_id] {
        const gid_t groups[] = {group_id};
        if (setgroups(member ? 1 : 0, groups) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(125);
        }
    };
    const PipedRun run = run_piped(dir.path(), "6  ", o);
    EXPECT_TRUE(run.output.ends_with(saved_text)) << ::testing::PrintToString(run.output);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(read_file(dir.file("clientes.txt")), reg.saved);
    const struct stat st = stat_of(dir.file("clientes.txt")).st;
    EXPECT_EQ(st.st_gid, p.group_after == 0 ? group_id : p.group_after);
    EXPECT_EQ(st.st_mode & 07777, p.mode_after);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(Members, GroupRegister,
                         ::testing::Values(
                             // A member of staff, in a directory staff may write: the group stays.
                             shared_register{"member_keeps_the_group", true, 0770, 0660, 0660, 0},
                             // Not a member: the file may not keep staff, so staff loses access.
                             shared_register{"outsider_closes_the_group", false, 0777, 0666, 0606,
                                             65534}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
