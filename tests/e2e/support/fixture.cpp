/*
 * Opens and closes a SessionTest run: start builds directory, terminal and operator in that order
 * and waits for the menu, while end_session leaves through option 6 and compares status,
 * transcript and file.
 */
#include "fixture.h"

namespace e2e {

std::string end_session(Operator &op, const std::string &dir, char key) {
    end_with_option_6(op, key);
    if (::testing::Test::HasFatalFailure()) {
        return {};
    }
    EXPECT_EQ(op.session().wait_exit(), exited(0));
    EXPECT_EQ(op.session().output(), op.transcript());
    const std::string path = dir + "/clientes.txt";
    return file_exists(path) ? read_file(path) : std::string();
}

void SessionTest::start(const std::optional<std::string> &register_bytes, Options options) {
    // The old operator and process go before their directory is replaced.
    op_.reset();
    session_.reset();
    dir_.emplace();
    if (register_bytes) {
        write_file(dir_->file("clientes.txt"), *register_bytes);
    }
    session_.emplace(dir_->path(), std::move(options));
    op_.emplace(*session_);
    if (register_bytes) {
        ASSERT_TRUE(op_->sees(main_menu()));
    } else {
        reach_menu_without_file(*op_);
    }
}

} // namespace e2e
