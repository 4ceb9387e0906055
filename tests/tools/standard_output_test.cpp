// The commands' writer of standard output on a write that takes nothing:
// write() returning 0 sets no errno, so the errno a caller would tell is
// whatever an earlier call left; the writer must give one of its own. The
// test's write() stands in for the C library's on standard output while a
// case asks it to, and passes every other write through.
#include "common/standard_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How much each write to standard output takes: -1 passes it through.
long takes = -1;
std::string taken;

} // namespace

extern "C" ssize_t write(int fd, const void *data, std::size_t size) {
    if (fd != STDOUT_FILENO || takes < 0) {
        return syscall(SYS_write, fd, data, size);
    }
    const std::size_t n = std::min(size, static_cast<std::size_t>(takes));
    taken.append(static_cast<const char *>(data), n);
    return static_cast<ssize_t>(n);
}

namespace {

class StandardOutput : public ::testing::Test {
  protected:
    void SetUp() override { taken.clear(); }
    void TearDown() override { takes = -1; }
};

TEST_F(StandardOutput, AWriteThatTakesNothingFailsWithItsOwnErrno) {
    takes = 0;
    errno = EBADF; // left by some earlier call
    EXPECT_FALSE(escreve_saida("linha\n"));
    EXPECT_EQ(errno, ENOSPC);

    saida_em_blocos saida;
    saida.texto = "linha\n";
    errno = EBADF;
    EXPECT_FALSE(descarrega(saida, true));
    EXPECT_TRUE(saida.falhou);
    EXPECT_EQ(saida.erro, ENOSPC);
    EXPECT_TRUE(saida.texto.empty());
    EXPECT_TRUE(taken.empty());
}

TEST_F(StandardOutput, ShortWritesAreMadeAgainUntilAllIsWritten) {
    takes = 3;
    EXPECT_TRUE(escreve_saida("um texto de várias escritas\n"));
    EXPECT_EQ(taken, "um texto de várias escritas\n");
}

} // namespace
