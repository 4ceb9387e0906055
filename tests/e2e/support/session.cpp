/*
 * Runs a program as a child process, on a pseudo-terminal or through two pipes, and collects what
 * it writes and how it ends. On a terminal, output gathers in output_ and expect moves cursor_
 * past each match, so expects must follow the order of the output. The waiting methods check their
 * condition and the deadline, then let await_event sleep until there is output or the process
 * ends. ended reaps the child once and keeps its status for later calls. Operator builds the
 * transcript that output_ can be compared with.
 */
#include "session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

using clock = std::chrono::steady_clock;

// A normal end fills `code`; death by a signal fills `signal` and leaves `exited` false, so the
// two never compare equal.
Exit decode_status(int status) {
    Exit e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Turns the forked child into the program and never returns. putenv keeps the pointers it is
// given, so `options` must stay alive until execv has copied the environment.
[[noreturn]] void exec_child(const Options &options) {
    for (const std::string &entry : options.env) {
        putenv(const_cast<char *>(entry.c_str()));
    }
    // The test runner's own dispositions must not leak into the program.
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);
    }
    // The mask of blocked signals survives exec, so it is emptied as well.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The hook comes after the resets, so signal settings it makes reach the program.
    if (options.before_exec) {
        options.before_exec();
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(options.program.c_str()));
    for (const std::string &arg : options.args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(options.program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers that fork copied from the test runner.
    _exit(127);
}

// Reads what `fd` has now, without waiting.
bool read_available(int fd, std::string &into) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return false;
    }
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    // On Linux a master whose slave side is closed fails with EIO; that counts as nothing to read,
    // like end of file.
    if (n <= 0) {
        return false;
    }
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

} // namespace

ScratchDir::ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "cad_client_e2e.XXXXXX").string();
    // mkdtemp replaces the six X in place, so `templ` then holds the real name.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

ScratchDir::~ScratchDir() {
    // Errors go into `ec`, since a destructor must not throw.
    std::error_code ec;
    // Give back any permission a test took away, so everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so links are left out; chmod would otherwise change a
        // directory outside the tree. The iterator enters a directory only on increment, after
        // this chmod has opened it.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            chmod(it->path().c_str(), 0700);
        }
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}

// A missing file gives "" just as an empty one does; file_exists tells them apart.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, std::string_view bytes, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The umask may have cleared bits at open, and a file that already existed kept its old mode.
    fchmod(fd, mode);
    close(fd);
}

// lstat does not follow links, so a dangling link counts as existing.
bool file_exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Only the field that applies is compared, `code` after an exit and `signal` otherwise. A
// timed-out Exit equals neither exited(0) nor any killed_by.
bool operator==(const Exit &a, const Exit &b) {
    return a.exited == b.exited && a.timed_out == b.timed_out &&
           (a.exited ? a.code == b.code : a.signal == b.signal);
}

Exit exited(int code) {
    Exit e;
    e.exited = true;
    e.code = code;
    return e;
}

Exit killed_by(int signal) {
    Exit e;
    e.signal = signal;
    return e;
}

std::ostream &operator<<(std::ostream &os, const Exit &e) {
    // Tested first, because a timed-out Exit also has `exited` false and would print as signal 0.
    if (e.timed_out) {
        return os << "still running (timed out)";
    }
    if (e.exited) {
        return os << "exit status " << e.code;
    }
    return os << "killed by signal " << e.signal << " (" << strsignal(e.signal) << ")";
}

TerminalSession::TerminalSession(const std::string &dir, Options options) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    termios *mode = options.initial_mode ? &*options.initial_mode : nullptr;
    pid_ = forkpty(&master_, nullptr, mode, &size);
    if (pid_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) {
            // Status 126 marks a failed chdir, apart from the 127 of a failed execv.
            _exit(126);
        }
        exec_child(options);
    }
    // A copy of the master inherited by a later child's program would keep the terminal open after
    // hang_up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// Only a child not yet reaped is killed: once ended has collected it, its pid may belong to
// another process.
TerminalSession::~TerminalSession() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
}

bool TerminalSession::ended() {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs, so this never blocks.
    if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_ = decode_status(status);
    }
    return exited_;
}

void TerminalSession::await_event(std::chrono::microseconds timeout) {
    // Without a pidfd the end of the process is noticed by polling, at most
    // 20 ms late.
    if (pidfd_ < 0 && !exited_) {
        timeout = std::min<std::chrono::microseconds>(timeout, 20ms);
    }
    // ppoll skips negative descriptors. The pidfd of an ended process stays readable, so leaving
    // it in would wake every call at once.
    pollfd p[2] = {{master_, POLLIN, 0}, {exited_ ? -1 : pidfd_, POLLIN, 0}};
    const auto us = std::max<long>(timeout.count(), 0);
    // Splits into seconds and nanoseconds: 1500000 us gives 1 s and 500000000 ns.
    const timespec ts{us / 1000000, (us % 1000000) * 1000};
    if (ppoll(p, 2, &ts, nullptr) <= 0) {
        return;
    }
    if ((p[0].revents & POLLIN) != 0) {
        pump();
    } else if ((p[0].revents & (POLLHUP | POLLERR)) != 0 && p[1].revents == 0) {
        // Every slave side is closed while the process lives on: the master
        // stays readable-with-hangup, so wait a moment rather than spin.
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(timeout, 1ms));
    }
}

void TerminalSession::pump(duration wait) {
    if (master_ < 0) {
        return;
    }
    // The wait covers only the first bytes; the loop then stops as soon as nothing is pending.
    if (wait > 0ms) {
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(wait.count()));
    }
    while (read_available(master_, output_)) {
    }
}

bool TerminalSession::expect(std::string_view text, duration timeout) {
    const auto deadline = clock::now() + timeout;
    for (;;) {
        const auto at = output_.find(text, cursor_);
        if (at != std::string::npos) {
            // A text of 4 characters found at 10 leaves the cursor at 14, so the same text must
            // appear again to match again. A failed wait leaves the cursor alone.
            cursor_ = at + text.size();
            return true;
        }
        const auto left = deadline - clock::now();
        // Once the process has ended and its output is read, nothing more comes.
        const bool over = exited_ && !read_available(master_, output_);
        if (left <= 0ms || master_ < 0 || over) {
            ADD_FAILURE() << "timed out waiting for " << ::testing::PrintToString(std::string(text))
                          << (over ? " (the program has ended)" : "")
                          << "\nafter: " << ::testing::PrintToString(rest());
            return false;
        }
        // Last output may still sit in the terminal when the process is reaped, so it is read and
        // searched once more before giving up.
        if (ended()) {
            pump();
            continue;
        }
        await_event(std::chrono::duration_cast<std::chrono::microseconds>(left));
    }
}

termios TerminalSession::mode() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

// The mode changes with no event the master side can wait on: it is read
// again after each output and on a backoff from 100 us to 5 ms.
bool TerminalSession::wait_mode(bool canonical, duration timeout) {
    const auto deadline = clock::now() + timeout;
    std::chrono::microseconds backoff(100);
    for (;;) {
        if (((mode().c_lflag & ICANON) != 0) == canonical) {
            return true;
        }
        const auto left = deadline - clock::now();
        if (left <= 0ms || master_ < 0 || ended()) {
            break;
        }
        await_event(std::min<std::chrono::microseconds>(
            backoff, std::chrono::duration_cast<std::chrono::microseconds>(left)));
        // The waits run 100, 200, 400, 800, 1600, 3200 and then 5000 us.
        backoff = std::min<std::chrono::microseconds>(backoff * 2, 5ms);
    }
    ADD_FAILURE() << "terminal never reached " << (canonical ? "line" : "single-key") << " mode";
    return false;
}

bool TerminalSession::wait_key_mode(duration timeout) {
    return wait_mode(false, timeout);
}

bool TerminalSession::wait_line_mode(duration timeout) {
    return wait_mode(true, timeout);
}

void TerminalSession::send(std::string_view bytes) {
    // The terminal may take fewer bytes than offered; the rest goes in the next round.
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n <= 0) {
            ADD_FAILURE() << "write to the terminal failed: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TerminalSession::key(char c) {
    wait_key_mode();
    send(std::string_view(&c, 1));
}

void TerminalSession::line(std::string_view text) {
    wait_line_mode();
    send(text);
    // Enter sends a carriage return, which a terminal with ICRNL set hands to the program as a
    // newline.
    send("\r");
}

// Output is read during the wait too, so a program that writes much does not block on a full
// terminal. On a timeout the process is left running, and the destructor kills it.
Exit TerminalSession::wait_exit(duration timeout) {
    const auto deadline = clock::now() + timeout;
    while (!ended()) {
        const auto left = deadline - clock::now();
        if (left <= 0ms) {
            Exit e;
            e.timed_out = true;
            return e;
        }
        await_event(std::chrono::duration_cast<std::chrono::microseconds>(left));
    }
    // Takes in what was written just before the end, so output() can be compared afterwards.
    pump();
    return exit_;
}

void TerminalSession::hang_up() {
    if (master_ >= 0) {
        close(master_);
        // With -1 pump returns at once, expect gives up if its text is not already there, and the
        // destructor does not close the descriptor again.
        master_ = -1;
    }
}

// Writes the input and reads the output in one poll loop, since doing one after the other could
// leave both processes blocked on full pipes.
PipedRun run_piped(const std::string &dir, std::string_view input, Options options,
                   duration timeout) {
    int in[2];
    int out[2];
    // dup2 clears close-on-exec on its copies, so the program keeps just its standard input and
    // output. An inherited in[1] would hide the end of input from it.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // No controlling terminal: the program must not find one.
        setsid();
        exec_child(options);
    }
    close(in[0]);
    // While the parent held this end open, its read would never see end of file.
    close(out[1]);
    // A blocking write on a full pipe would stop the loop from reading output.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // A program that ends before reading everything then causes EPIPE here instead of killing the
    // test runner.
    signal(SIGPIPE, SIG_IGN);

    PipedRun run;
    const auto deadline = clock::now() + timeout;
    bool writing = true;
    if (input.empty()) {
        close(in[1]);
        writing = false;
    }
    for (;;) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {writing ? in[1] : -1, POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<duration>(deadline - clock::now());
        if (left <= 0ms) {
            kill(pid, SIGKILL);
            run.exit.timed_out = true;
            break;
        }
        poll(p, 2, static_cast<int>(std::min<long>(left.count(), 100)));
        if (p[0].revents != 0) {
            char buf[65536];
            const ssize_t n = read(out[0], buf, sizeof buf);
            // End of file: no process holds the writing end any more, so the loop is done and the
            // child can be waited for.
            if (n <= 0) {
                break;
            }
            run.output.append(buf, static_cast<std::size_t>(n));
        }
        if (writing && p[1].revents != 0) {
            const ssize_t n = write(in[1], input.data(), input.size());
            if (n > 0) {
                input.remove_prefix(static_cast<std::size_t>(n));
            }
            // EAGAIN means the pipe is full for now and the rest is kept. Other errors drop it,
            // which closes the pipe below.
            if (n < 0 && errno != EAGAIN) {
                input = {};
            }
            if (input.empty()) {
                close(in[1]);
                writing = false;
            }
        }
    }
    if (writing) {
        close(in[1]);
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // After a timeout the status would only show our own SIGKILL, so it is not decoded.
    if (!run.exit.timed_out) {
        run.exit = decode_status(status);
    }
    return run;
}

std::string menu_text() {
    std::string menu = "\t*********-- D A D O S  D E  C L I E N T E S --**********\n"
                       "\n\tPrecione a TECLA  1  PARA INCLUSAO:"
                       "\n\tPrecione a TECLA  2  PARA CONSULTA:"
                       "\n\tPrecione a TECLA  3  PARA EXCLUSAO:"
                       "\n\tPrecione a TECLA  4  PARA Listar NOME e CPF:"
                       "\n\tPrecione a TECLA  5  PARA RELATORIO GERAL:\n";
    menu += menu_end;
    return menu;
}

std::string main_menu() {
    return std::string(clear_screen) + menu_text();
}

bool Operator::sees(std::string_view text, duration timeout) {
    const std::string shown = crlf(text);
    // expect skips over unexpected output before a match; comparing the whole transcript with the
    // output, as end_session does, reveals it.
    transcript_ += shown;
    return s_.expect(shown, timeout);
}

void Operator::types(std::string_view line) {
    s_.line(line);
    // Typing 42 adds "42\r\n", the terminal's echo, so the prompt must already be in the
    // transcript.
    transcript_ += std::string(line) + "\r\n";
}

} // namespace e2e
