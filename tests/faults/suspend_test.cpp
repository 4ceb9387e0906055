// Ctrl-Z and fg under a job-control parent: a line prompt is shown again
// once the run is continued, because the shell wrote over the screen while
// it was stopped; a stop at a single-key prompt redraws nothing later on.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

const std::string name_prompt = "Digite o Nome do cliente\t";
const std::string code_prompt = "Digite o codigo do cliente\t";

// A run on a terminal under a job-control parent, so that Ctrl-Z stops it.
class ShellRun {
  public:
    explicit ShellRun(const std::string &dir) {
        EXPECT_EQ(pipe2(notice_, O_CLOEXEC), 0);
        session_.emplace(dir, prepared([fd = notice_[1]] { as_under_a_shell(fd); }));
        close(notice_[1]);
        EXPECT_EQ(read(notice_[0], &program_, sizeof program_),
                  static_cast<ssize_t>(sizeof program_));
    }
    ~ShellRun() { close(notice_[0]); }
    ShellRun(const ShellRun &) = delete;
    ShellRun &operator=(const ShellRun &) = delete;

    TerminalSession &session() { return *session_; }

    // Stops the program with the terminal's suspend key and continues it as
    // fg does.
    void suspend_and_resume() {
        session_->send("\x1a");
        ASSERT_TRUE(stopped(notice_[0], 2s)) << "the program did not stop";
        EXPECT_NE(session_->mode().c_lflag & ICANON, 0u) << "stopped in single-key mode";
        kill(program_, SIGCONT);
    }

  private:
    int notice_[2] = {-1, -1};
    pid_t program_ = -1;
    std::optional<TerminalSession> session_;
};

// The rest of an inclusion from its CPF prompt, then option 6.
void finish_inclusion_and_leave(TerminalSession &s) {
    ASSERT_TRUE(s.expect("CPF do cliente\t\t"));
    s.line("111.444.777-35");
    ASSERT_TRUE(s.expect("Renda do cliente\t"));
    s.line("1500");
    ASSERT_TRUE(s.expect("Nascimento do cliente\r\n\t"));
    s.line("01/01/2000");
    ASSERT_TRUE(s.expect("Cliente cadastrado"));
    s.key(' ');
    ASSERT_TRUE(s.expect("PARA FINALIZAR:"));
    s.key('6');
    ASSERT_TRUE(s.expect("continuar\t"));
    s.key(' ');
    ASSERT_TRUE(s.expect("Arquivo cadastrado"));
    s.key(' ');
}

std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) {
        ++n;
    }
    return n;
}

TEST(SuspendAtALinePrompt, PromptIsShownAgainAndTextTypedBeforeIsDropped) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(s.expect("PARA FINALIZAR:"));
    s.key('1');
    ASSERT_TRUE(s.expect(code_prompt));
    s.line("10");
    ASSERT_TRUE(s.expect(name_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    s.send("Par"); // in the terminal's line editing, never read by the program
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());

    ASSERT_TRUE(s.expect(name_prompt)) << "the prompt was not shown again";
    ASSERT_TRUE(s.wait_line_mode());
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
    EXPECT_TRUE(same_bytes(oracle::encode_all({{10, "Novo", "111.444.777-35", 1500, "01/01/2000"}}),
                           read_file(dir.file("clientes.txt"))));
}

TEST(SuspendAtAKeyPrompt, NextLinePromptIsShownOnce) {
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), "");
    ShellRun run(dir.path());
    TerminalSession &s = run.session();
    ASSERT_TRUE(s.expect("PARA FINALIZAR:"));
    ASSERT_TRUE(s.wait_key_mode());
    ASSERT_NO_FATAL_FAILURE(run.suspend_and_resume());
    ASSERT_TRUE(s.wait_key_mode());

    s.send("1");
    ASSERT_TRUE(s.expect(code_prompt));
    ASSERT_TRUE(s.wait_line_mode());
    std::this_thread::sleep_for(100ms);
    s.pump();
    EXPECT_EQ(occurrences(s.output(), code_prompt), 1u) << s.output();
    s.line("10");
    ASSERT_TRUE(s.expect(name_prompt));
    s.line("Novo");
    ASSERT_NO_FATAL_FAILURE(finish_inclusion_and_leave(s));
    EXPECT_EQ(s.wait_exit(), exited(0));
}

} // namespace
