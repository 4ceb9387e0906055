// The opening and the closing that most end-to-end tests share, so that a
// test body holds only what it checks: a fresh scratch directory with the
// register it starts from, cad_client on a terminal there, its first menu;
// and at the end option 6, exit status 0, a terminal that showed exactly the
// transcript, and the register's bytes handed back to the test.
#pragma once

#include "steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace e2e {

// Ends a run that stands at its menu through option 6 (`key` at both of its
// pauses) and checks what every such run must give: exit status 0 and a
// terminal that showed exactly the operator's transcript. Returns
// clientes.txt as the run left it ("" when there is none).
std::string end_session(Operator &op, const std::string &dir, char key = 'x');

class SessionTest : public ::testing::Test {
  protected:
    // A fresh scratch directory holding `register_bytes` as clientes.txt (no
    // file at all when nullopt), cad_client started there, and its first
    // menu seen (after the no-file message and a key when there is no file).
    // Starting again begins anew. Call within ASSERT_NO_FATAL_FAILURE.
    void start(const std::optional<std::string> &register_bytes, Options options = {});
    // end_session on the current run.
    std::string finish(char key = 'x') { return end_session(*op_, dir_->path(), key); }

    const ScratchDir &dir() const { return *dir_; }
    TerminalSession &session() { return *session_; }
    Operator &op() { return *op_; }

  private:
    // Declared in the order they are built; destroyed the other way round.
    std::optional<ScratchDir> dir_;
    std::optional<TerminalSession> session_;
    std::optional<Operator> op_;
};

} // namespace e2e
