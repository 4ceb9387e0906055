// What the fault tests share: registers built with the tests' own oracle,
// and the check that a fault left the register whole.
#pragma once

#include "disk/safe_rewrite.h"
#include "oracle.h"
#include "session.h"
#include "steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace faults {

// What the program says of its register, before crlf.
inline const std::string no_file_text{e2e::no_file_message};
inline const std::string open_error_message = "\nErro na abertura de clientes.txt! ";
inline const std::string write_error_message = "\nErro na gravacao de clientes.txt! ";
inline const std::string &saved_text = e2e::saved_message;
inline const std::string in_use_message = "\nATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA";

// What a save's new file carries in its name between "." + the register's
// name and six random letters or digits: a killed save's leftover.
inline const std::string leftover_mark = marca_temporario;

// `n` clients with varied names (equal and case-variant ones among them).
std::vector<oracle::Record> sample_clients(std::size_t n, unsigned seed = 1);

// A former register and what a save of it writes: the former holds the
// clients in reverse name order, so that the save gives different bytes.
struct BeforeAndAfter {
    std::string former;
    std::string saved;
};
BeforeAndAfter unsorted_and_saved(const std::vector<oracle::Record> &records);

// What the fault left. `former`/`saved` are the two registers allowed.
enum class Outcome { former, saved, other };
Outcome check_register(const std::string &dir, const std::string &former, const std::string &saved);
// Whether two registers are byte for byte the same; on a difference, the
// sizes and the first differing record, never the whole contents.
::testing::AssertionResult same_bytes(const std::string &expected, const std::string &actual);

// A failed save through pipes: `message` ends the output, status 1, the
// register in `dir` holds `left` byte for byte and nothing lies beside it.
void expect_failed_save(const std::string &dir, const e2e::PipedRun &run, const std::string &left,
                        const std::string &message = write_error_message);

// A run through pipes that stops at start: the first-run message and its
// key, status 1, the register in `dir` byte for byte as it was and nothing
// beside it.
void expect_ended_at_start(const std::string &dir, const e2e::PipedRun &run,
                           const std::string &before);

// Names in `dir` that are new files of an unfinished save.
std::vector<std::string> temporaries(const std::string &dir);

// The mode a fresh pseudo-terminal starts in, and whether `m` equals it in
// everything the program may touch.
termios initial_mode_of_pty();
bool same_mode(const termios &a, const termios &b);

// Takes a run on a terminal from its menu into its save: returns once the
// save's new file exists in `dir`.
bool start_saving(e2e::TerminalSession &s, const std::string &dir);

// A former register of 200000 clients and what its save writes: large
// enough for a save to take a few tens of milliseconds.
const BeforeAndAfter &large_register();

// A run on a terminal under a job-control parent, so that Ctrl-Z stops it.
class ShellRun {
  public:
    explicit ShellRun(const std::string &dir);
    ~ShellRun();
    ShellRun(const ShellRun &) = delete;
    ShellRun &operator=(const ShellRun &) = delete;

    e2e::TerminalSession &session() { return *session_; }

    // Stops the program with the terminal's suspend key, checks that the
    // terminal is back in line mode with echo while it is stopped, and
    // continues it as fg does.
    void suspend_and_resume();

  private:
    int notice_[2] = {-1, -1};
    pid_t program_ = -1;
    std::optional<e2e::TerminalSession> session_;
};

// A run on a terminal parked at its menu (past the first-run message when
// there is no register), started with `options`; `finish_with` chooses 6 and
// gives the key that starts the save, and is true once the save said `message`.
struct ParkedRun {
    explicit ParkedRun(const std::string &dir, bool first_run = false, e2e::Options options = {});
    bool finish_with(const std::string &message);
    e2e::TerminalSession s;
};

// From the menu: option 6, the key that starts the save, then the last key
// once `said` is shown. False when the save's prompt or `said` never came.
bool save_and_leave(e2e::TerminalSession &s, std::string_view said = "Arquivo cadastrado");

// What `trials` runs killed at random moments of a save of `r.former` left:
// how many kept the former register, held the new one, or anything else, and
// after how many the next run did not start and end cleanly. Each trial fails
// the test on anything but the two registers, on a next run that does not
// end normally leaving only the register, or that does not save `r.saved`.
struct KillTally {
    std::chrono::microseconds window{}; // a whole save, as measured before the trials
    unsigned seed = 0;
    int trials = 0;
    int former = 0;
    int saved = 0;
    int other = 0;
    int unclean_next_run = 0;
};
KillTally kill_trials(const BeforeAndAfter &r, int trials);

// Options with only the child's preparation, or only extra environment.
e2e::Options prepared(std::function<void()> before_exec_step);
e2e::Options with_environment(std::vector<std::string> environment);

// Steps for Options::before_exec.
void no_core();
void set_limit(int resource_id, rlim_t value);
// Whether the tests run as root, who may drop to the user nobody.
bool can_switch_user();
// Gives `path` (and everything directly in it) to the user nobody.
void give_to_nobody(const std::string &path);
// Options that run the program as the user nobody, from a copy of it that
// nobody may execute: the build tree may lie where only root can enter.
e2e::Options as_nobody();

// One run's injected fault: the shim's environment, with its extra settings
// ("NAME=value"), and the mark the shim leaves when the fault fires.
struct injected {
    std::string marker = "/tmp/cad_client_falha." + std::to_string(getpid());
    ~injected();
    e2e::Options options(std::string_view calls, long nth, std::string_view action,
                         std::vector<std::string> extra = {}) const;
    // True once, when the fault was injected since the last call.
    bool fired() const;
};

} // namespace faults
