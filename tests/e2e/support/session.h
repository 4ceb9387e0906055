// Drives the real cad_client binary for end-to-end tests: on a pseudo-terminal
// (as an operator at a console) or through pipes, in a scratch directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using duration = std::chrono::milliseconds;

// A fresh temporary directory, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view bytes, mode_t mode = 0600);
bool file_exists(const std::string &path);
// Names in a directory, "." and ".." left out.
std::vector<std::string> list_dir(const std::string &path);

// What the terminal shows for program output: "\n" becomes "\r\n".
std::string crlf(std::string_view text);

// How a finished process ended.
struct Exit {
    bool exited = false; // by exit(): `code` holds the status
    int code = -1;
    int signal = 0; // by a signal
    bool timed_out = false;
};
bool operator==(const Exit &a, const Exit &b);
Exit exited(int code);
Exit killed_by(int signal);
std::ostream &operator<<(std::ostream &os, const Exit &e);

struct Options {
    std::string program = CAD_CLIENT_BIN;
    std::vector<std::string> args;
    // Extra environment entries ("NAME=value") for the child.
    std::vector<std::string> env;
    // Runs in the child just before exec (limits, dropping privileges...).
    std::function<void()> before_exec;
    // The terminal's mode at start (a pseudo-terminal's default when unset).
    std::optional<termios> initial_mode;
};

// cad_client on a pseudo-terminal. Every wait fails the current test (with
// the output so far) when it times out.
class TerminalSession {
  public:
    explicit TerminalSession(const std::string &dir, Options options = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Waits until `text` appears in the output after what earlier expects
    // matched, and moves past it.
    bool expect(std::string_view text, duration timeout = 5s);
    // Waits for single-key mode (ICANON off on the terminal), then sends `c`.
    // Expect the program's next output before the next key or line: a byte
    // that arrives while the terminal is in line mode is echoed.
    void key(char c);
    // Waits for line mode (ICANON on), then types `text` and Enter. Expect
    // the prompt first, so the echo follows it.
    void line(std::string_view text);
    // Sends bytes as they are, at once.
    void send(std::string_view bytes);

    bool wait_key_mode(duration timeout = 5s);
    bool wait_line_mode(duration timeout = 5s);
    termios mode() const; // the terminal's current mode, read from the master side

    // Everything the terminal received so far, and what came after the last expect.
    const std::string &output() const { return output_; }
    std::string rest() const { return output_.substr(cursor_); }
    // Reads what is pending, without waiting.
    void pump(duration wait = 0ms);

    Exit wait_exit(duration timeout = 10s);
    // Whether the process has ended (and been waited for).
    bool ended();
    void hang_up(); // closes the master side
    pid_t pid() const { return pid_; }

  private:
    // Waits up to `timeout` for output (read into output_) or the end of the
    // process, whichever comes first.
    void await_event(std::chrono::microseconds timeout);
    bool wait_mode(bool canonical, duration timeout);

    int master_ = -1;
    pid_t pid_ = -1;
    int pidfd_ = -1; // readable once the process has ended; -1 where unsupported
    std::string output_;
    std::size_t cursor_ = 0;
    bool exited_ = false;
    Exit exit_;
};

struct PipedRun {
    std::string output;
    Exit exit;
};

// Runs cad_client with `input` on standard input (closed after it) and its
// standard output captured.
PipedRun run_piped(const std::string &dir, std::string_view input, Options options = {},
                   duration timeout = 20s);

// The sanitizer build reserves terabytes of address space and intercepts
// calls itself (malloc among them): the tests that depend on either adapt.
constexpr bool under_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Texts the program writes on most screens, before crlf.
inline constexpr std::string_view clear_screen = "\x1b[H\x1b[2J";
inline constexpr std::string_view pause_prompt = "\n\nPrecione uma tecla para continuar\t";
inline constexpr std::string_view no_file_message = "\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO";
inline constexpr std::string_view invalid_option =
    "\nOpcao invalida\nPressione uma tecla para continuar\t";
// The menu's last line and the blank line and tab after it: every drawing
// of the menu ends so, and the option key is read next.
inline constexpr std::string_view menu_end = "\tPrecione a TECLA  6  PARA FINALIZAR:\n\n\t";
// The menu without and with the screen clearing before it.
std::string menu_text();
std::string main_menu();

// An operator at a TerminalSession who keeps the transcript the terminal must
// show: the program's texts with "\n" as "\r\n", and the terminal's echo of
// every typed line ("text\r\n").
class Operator {
  public:
    explicit Operator(TerminalSession &session) : s_(session) {}
    // The program writes `text` next: expected in the transcript and awaited.
    bool sees(std::string_view text, duration timeout = 5s);
    // A key in single-key mode, not echoed by the terminal.
    void presses(char c) { s_.key(c); }
    // A line and Enter in line mode, echoed by the terminal.
    void types(std::string_view line);
    const std::string &transcript() const { return transcript_; }
    TerminalSession &session() { return s_; }

  private:
    TerminalSession &s_;
    std::string transcript_;
};

} // namespace e2e
