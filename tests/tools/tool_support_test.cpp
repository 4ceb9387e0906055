// The reasons the companion commands print: every error their loads, saves,
// locks and outputs can end with has its own Portuguese text, and any other
// still shows its number.
#include "common/tool_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace {

// Each error a command can meet: opening, reading, locking, writing, syncing
// and renaming the register or an output, and writing to a pipe, a socket or
// a terminal.
constexpr int reached[] = {
    ENOSPC,     EDQUOT,       EFBIG,   EIO,       EROFS,   EACCES,    EPERM,     EMFILE,
    ENFILE,     ENAMETOOLONG, ELOOP,   ENOTDIR,   EISDIR,  EINVAL,    EPIPE,     EXDEV,
    EBUSY,      ETXTBSY,      ENOMEM,  ENOLCK,    ENOENT,  EINTR,     ENXIO,     EBADF,
    EAGAIN,     EEXIST,       ENODEV,  EMLINK,    ESPIPE,  ENOTEMPTY, EOVERFLOW, EOPNOTSUPP,
    ECONNRESET, ENOTCONN,     ESTALE,  EUCLEAN,   EBADMSG, ETIMEDOUT, ENOBUFS,   ENOSYS,
    EDEADLK,    EFAULT,       ENODATA, ENOMEDIUM,
};

TEST(ReasonOfError, EveryErrorReachedHasItsOwnPortugueseText) {
    std::map<std::string, int> seen;
    for (const int error : reached) {
        const std::string reason = motivo_do_erro(error);
        SCOPED_TRACE(std::string("errno ") + std::to_string(error) + " " + std::strerror(error));
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason, std::strerror(error)); // the C library's English
        EXPECT_EQ(reason.find("do sistema"), std::string::npos) << reason;
        const auto [other, fresh] = seen.emplace(reason, error);
        EXPECT_TRUE(fresh) << reason << " also says errno " << other->second;
    }
}

TEST(ReasonOfError, AnyOtherErrorShowsItsNumber) {
    for (const int error : {EHWPOISON, ENOTUNIQ, 4000, 0, -1}) {
        EXPECT_EQ(motivo_do_erro(error), "erro " + std::to_string(error) + " do sistema");
    }
}

} // namespace
