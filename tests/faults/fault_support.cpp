#include "fault_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace faults {

std::vector<oracle::Record> sample_clients(std::size_t n, unsigned seed) {
    static const char *const names[] = {"Ana",  "ana", "ANA",  "Bruno", "Carla",          "carlos",
                                        "Davi", "Eva", "Zeca", "zoe",   "Maria da Silva", "Mario"};
    std::mt19937 rng(seed);
    std::vector<oracle::Record> records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        oracle::Record r;
        r.codigo = static_cast<std::int32_t>(i + 1);
        r.nome =
            std::string(names[rng() % std::size(names)]) + " " + std::to_string(rng() % 100000);
        r.cpf = "111.444.777-35";
        r.renda = 1000.0 + static_cast<double>(rng() % 100000) / 8;
        r.dn = "01/02/1990";
        records.push_back(r);
    }
    return records;
}

BeforeAndAfter unsorted_and_saved(const std::vector<oracle::Record> &records) {
    auto order_list = oracle::insertion_order(records);
    std::reverse(order_list.begin(), order_list.end());
    // Equal names keep the former file's order.
    return {oracle::encode_all(order_list),
            oracle::encode_all(oracle::insertion_order(order_list))};
}

std::vector<std::string> temporaries(const std::string &dir) {
    std::vector<std::string> found;
    for (const std::string &nome : e2e::list_dir(dir)) {
        if (nome.starts_with(".clientes.txt.")) {
            found.push_back(nome);
        }
    }
    return found;
}

Outcome check_register(const std::string &dir, const std::string &former,
                       const std::string &saved) {
    const std::string now_bytes = e2e::read_file(dir + "/clientes.txt");
    if (now_bytes == former) {
        return Outcome::former;
    }
    return now_bytes == saved ? Outcome::saved : Outcome::other;
}

::testing::AssertionResult same_bytes(const std::string &expected, const std::string &actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        ++i;
    }
    const std::size_t record_index = i / oracle::image_size;
    const auto excerpt = [record_index](const std::string &s) {
        return ::testing::PrintToString(
            s.substr(std::min(s.size(), record_index * oracle::image_size), oracle::image_size));
    };
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << actual.size()
           << "; first difference at byte " << i << ", record " << record_index << ": expected "
           << excerpt(expected) << ", got " << excerpt(actual);
}

void expect_failed_save(const std::string &dir, const e2e::PipedRun &run, const std::string &left,
                        const std::string &message) {
    EXPECT_TRUE(run.output.ends_with(message)) << ::testing::PrintToString(run.output);
    EXPECT_EQ(run.exit, e2e::exited(1));
    EXPECT_TRUE(same_bytes(left, e2e::read_file(dir + "/clientes.txt")));
    EXPECT_EQ(e2e::list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

void expect_ended_at_start(const std::string &dir, const e2e::PipedRun &run,
                           const std::string &before) {
    EXPECT_EQ(run.output, no_file_text);
    EXPECT_EQ(run.exit, e2e::exited(1));
    EXPECT_TRUE(same_bytes(before, e2e::read_file(dir + "/clientes.txt")));
    EXPECT_EQ(e2e::list_dir(dir), std::vector<std::string>{"clientes.txt"});
}

termios initial_mode_of_pty() {
    int master_fd = -1;
    int slave_fd = -1;
    termios t{};
    if (openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(master_fd, &t);
        close(master_fd);
        close(slave_fd);
    }
    return t;
}

bool same_mode(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool start_saving(e2e::TerminalSession &s, const std::string &dir) {
    using namespace std::chrono_literals;
    if (!s.expect(e2e::crlf(e2e::menu_end), 20s)) {
        return false;
    }
    s.key('6');
    if (!s.expect("continuar\t")) {
        return false;
    }
    // Watched before the key that starts the save, so that the new file's
    // creation cannot slip by unseen.
    const int notices = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notices < 0 || inotify_add_watch(notices, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "inotify: " << std::strerror(errno);
        return false;
    }
    s.key(' ');
    const auto limit = std::chrono::steady_clock::now() + 20s;
    bool started = false;
    while (!(started = !temporaries(dir).empty())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            ADD_FAILURE() << "the save never started";
            break;
        }
        pollfd p{notices, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            while (read(notices, events, sizeof events) > 0) {
            }
        }
    }
    close(notices);
    return started;
}

const BeforeAndAfter &large_register() {
    static const BeforeAndAfter r = unsorted_and_saved(sample_clients(200000, 7));
    return r;
}

e2e::Options prepared(std::function<void()> before_exec_step) {
    e2e::Options o;
    o.before_exec = std::move(before_exec_step);
    return o;
}

e2e::Options with_environment(std::vector<std::string> environment) {
    e2e::Options o;
    o.env = std::move(environment);
    return o;
}

void no_core() {
    set_limit(RLIMIT_CORE, 0);
}

void set_limit(int resource_id, rlim_t value) {
    rlimit r{value, value};
    setrlimit(static_cast<__rlimit_resource>(resource_id), &r);
}

bool can_switch_user() {
    return geteuid() == 0;
}

void give_to_nobody(const std::string &path) {
    if (lchown(path.c_str(), 65534, 65534) != 0) {
        return;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        for (const std::string &nome : e2e::list_dir(path)) {
            [[maybe_unused]] int r = lchown((path + "/" + nome).c_str(), 65534, 65534);
        }
    }
}

namespace {

// Drops from root to the user nobody; ends the child with status 125 when
// it may not.
void become_nobody() {
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) {
        _exit(125);
    }
}

// A copy of the program in a directory of its own that every user may enter,
// removed when the tests end.
class AccessibleCopy {
  public:
    AccessibleCopy() {
        std::string pattern = "/tmp/cad_client_prog.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        directory_ = pattern;
        chmod(directory_.c_str(), 0755);
        program_ = directory_ + "/cad_client";
        e2e::write_file(program_, e2e::read_file(CAD_CLIENT_BIN), 0755);
    }
    ~AccessibleCopy() {
        unlink(program_.c_str());
        rmdir(directory_.c_str());
    }
    AccessibleCopy(const AccessibleCopy &) = delete;
    AccessibleCopy &operator=(const AccessibleCopy &) = delete;
    const std::string &program_pid() const { return program_; }

  private:
    std::string directory_;
    std::string program_;
};

} // namespace

e2e::Options as_nobody() {
    static const AccessibleCopy copy;
    e2e::Options o = prepared(become_nobody);
    o.program = copy.program_pid();
    return o;
}

namespace {

// Environment entries that load the I/O fault shim (see shim/io_fault.cpp).
std::vector<std::string> io_failure_env(std::string_view operations, long at_call,
                                        std::string_view action, const std::string &marker) {
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + IO_FAULT_SHIM,
        "FALHA_OPERACOES=" + std::string(operations),
        "FALHA_NA=" + std::to_string(at_call),
        "FALHA_ACAO=" + std::string(action),
        "FALHA_MARCA=" + marker,
    };
    if (e2e::under_sanitizer()) {
        // The shim comes before the sanitizer's runtime in the search order.
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    return env;
}

} // namespace

injected::~injected() {
    unlink(marker.c_str());
}

e2e::Options injected::options(std::string_view calls, long nth, std::string_view action,
                               std::vector<std::string> extra) const {
    std::vector<std::string> env = io_failure_env(calls, nth, action, marker);
    env.insert(env.end(), extra.begin(), extra.end());
    return with_environment(std::move(env));
}

bool injected::fired() const {
    return unlink(marker.c_str()) == 0;
}

namespace {

// As under a job-control shell, for Options::before_exec: the program runs in
// a process group of its own in the foreground of the terminal, and its
// parent, in the same session, waits for it, so that Ctrl-Z really stops it.
// The program's pid arrives through `notice`, then one byte 'T' each time the
// program stops.
void as_under_a_shell(int notice) {
    int sync[2];
    if (pipe(sync) != 0) {
        _exit(125);
    }
    const pid_t program_pid = fork();
    if (program_pid == 0) {
        setpgid(0, 0);
        char c;
        close(sync[1]);
        [[maybe_unused]] ssize_t n = read(sync[0], &c, 1);
        return; // on to exec the program
    }
    setpgid(program_pid, program_pid);
    tcsetpgrp(STDIN_FILENO, program_pid);
    [[maybe_unused]] ssize_t n = write(sync[1], "x", 1);
    n = write(notice, &program_pid, sizeof program_pid);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(program_pid), &info, WEXITED | WSTOPPED) != 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(125);
        }
        if (info.si_code == CLD_STOPPED) {
            n = write(notice, "T", 1);
            continue;
        }
        _exit(info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
    }
}

// Waits up to `deadline_ms` for the byte that says the program stopped.
bool stopped(int notice, std::chrono::milliseconds deadline_ms) {
    pollfd p{notice, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, static_cast<int>(deadline_ms.count())) > 0 && read(notice, &c, 1) == 1 &&
           c == 'T';
}

} // namespace

ShellRun::ShellRun(const std::string &dir) {
    EXPECT_EQ(pipe2(notice_, O_CLOEXEC), 0);
    session_.emplace(dir, prepared([fd = notice_[1]] { as_under_a_shell(fd); }));
    close(notice_[1]);
    EXPECT_EQ(read(notice_[0], &program_, sizeof program_), static_cast<ssize_t>(sizeof program_));
}

ShellRun::~ShellRun() {
    close(notice_[0]);
}

void ShellRun::suspend_and_resume() {
    using namespace std::chrono_literals;
    ASSERT_GT(program_, 0) << "the program's pid never came";
    session_->send("\x1a");
    ASSERT_TRUE(stopped(notice_[0], 2s)) << "the program did not stop";
    EXPECT_NE(session_->mode().c_lflag & ICANON, 0u) << "stopped in single-key mode";
    EXPECT_NE(session_->mode().c_lflag & ECHO, 0u) << "stopped without echo";
    kill(program_, SIGCONT);
}

bool save_and_leave(e2e::TerminalSession &s, std::string_view said) {
    s.key('6');
    if (!s.expect("continuar\t")) {
        return false;
    }
    s.key(' ');
    const bool seen = s.expect(said);
    s.key(' ');
    return seen;
}

ParkedRun::ParkedRun(const std::string &dir, bool first_run, e2e::Options options)
    : s(dir, std::move(options)) {
    using namespace std::chrono_literals;
    if (first_run) {
        EXPECT_TRUE(s.expect(e2e::crlf(no_file_text)));
        s.key(' ');
    }
    EXPECT_TRUE(s.expect(e2e::crlf(e2e::menu_end), 10s));
    EXPECT_TRUE(s.wait_key_mode());
}

bool ParkedRun::finish_with(const std::string &message) {
    return save_and_leave(s, e2e::crlf(message));
}

namespace {

// How long a whole save of `r.former` takes on a terminal, from its new file
// to its message, in microseconds (a fast disk may finish it within one
// millisecond); none when the save never began. Fails the test unless the run
// saved `r.saved`.
std::optional<std::chrono::microseconds> save_window(const BeforeAndAfter &r) {
    using namespace std::chrono_literals;
    e2e::ScratchDir dir;
    e2e::write_file(dir.file("clientes.txt"), r.former);
    e2e::TerminalSession s(dir.path());
    if (!start_saving(s, dir.path())) {
        return std::nullopt;
    }
    const auto start_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.expect("Arquivo cadastrado", 60s));
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_at);
    s.key(' ');
    EXPECT_EQ(s.wait_exit(), e2e::exited(0));
    EXPECT_TRUE(same_bytes(r.saved, e2e::read_file(dir.file("clientes.txt"))));
    return window;
}

// Puts `r.former` in `dir`, starts a run on a terminal there, lets it begin
// its save and kills it with SIGKILL `delay` later (no core file). False when
// the save never began.
bool kill_during_save(const std::string &dir, const BeforeAndAfter &r,
                      std::chrono::microseconds delay) {
    e2e::write_file(dir + "/clientes.txt", r.former);
    e2e::TerminalSession s(dir, prepared(no_core));
    if (!start_saving(s, dir)) {
        return false;
    }
    std::this_thread::sleep_for(delay);
    kill(s.pid(), SIGKILL);
    s.wait_exit();
    return true;
}

void count_outcome(KillTally &tally, Outcome outcome) {
    switch (outcome) {
    case Outcome::former:
        ++tally.former;
        break;
    case Outcome::saved:
        ++tally.saved;
        break;
    case Outcome::other:
        ++tally.other;
        break;
    }
}

// The run after a killed one loads whatever was left, ends at end of input
// (saving) and leaves only the new register behind.
void check_next_run(const e2e::ScratchDir &dir, const BeforeAndAfter &r, KillTally &tally,
                    const std::string &where) {
    using namespace std::chrono_literals;
    const e2e::PipedRun next = e2e::run_piped(dir.path(), "", {}, 60s);
    EXPECT_EQ(next.exit, e2e::exited(0)) << where << next.output;
    const bool only_register =
        e2e::list_dir(dir.path()) == std::vector<std::string>{"clientes.txt"};
    EXPECT_TRUE(only_register) << where;
    tally.unclean_next_run += next.exit == e2e::exited(0) && only_register ? 0 : 1;
    EXPECT_TRUE(same_bytes(r.saved, e2e::read_file(dir.file("clientes.txt")))) << where;
}

} // namespace

KillTally kill_trials(const BeforeAndAfter &r, int trials) {
    KillTally tally;
    // How long the save takes, from its new file to the end of the run.
    const std::optional<std::chrono::microseconds> window = save_window(r);
    if (!window) {
        ADD_FAILURE() << "the save never began";
        return tally;
    }
    tally.window = *window;
    tally.seed = std::random_device{}();
    std::mt19937 random(tally.seed);
    // Microseconds, up to half a window past the save's end: about a third
    // of the kills land after the rename. The window is taken as 10 ms at
    // least, so that a save measured faster still draws kills from a range
    // that spans its whole length.
    using namespace std::chrono_literals;
    const long span = std::max<std::chrono::microseconds>(tally.window, 10ms).count();
    std::uniform_int_distribution<long> delay(0, span * 3 / 2);
    for (int i = 0; i < trials; ++i) {
        const std::string where =
            "seed " + std::to_string(tally.seed) + ", trial " + std::to_string(i) + ": ";
        e2e::ScratchDir dir;
        if (!kill_during_save(dir.path(), r, std::chrono::microseconds(delay(random)))) {
            ADD_FAILURE() << where << "the save never began";
            return tally;
        }
        ++tally.trials;
        const Outcome outcome = check_register(dir.path(), r.former, r.saved);
        EXPECT_NE(outcome, Outcome::other) << where << "neither register";
        count_outcome(tally, outcome);
        check_next_run(dir, r, tally, where);
    }
    return tally;
}

} // namespace faults
