// Preloaded into cad_client by the fault tests: makes one call to open, read,
// write, fsync, fdatasync, ftruncate, close, rename, mkostemp, fallocate,
// fchmod, fchown or flock on a file fail, or ends the process right there, as a crash or a failing
// disk would.
//
// Set by the environment of the program under test:
//   FALHA_OPERACOES  the calls that count, e.g. "write,fsync,close,rename"
//   FALHA_NA         N: the Nth counted call (from 1) is the one that fails
//   FALHA_ACAO       "sair" (_exit(77) before the call), or the name of the
//                    error the call fails with, not being made: "EIO",
//                    "ENOSPC", "EMFILE", "ENFILE", "ENOMEM", "EACCES", "EPERM",
//                    "EDQUOT", "ENAMETOOLONG", "ENOLCK", "EOPNOTSUPP", "EINTR"
//                    (a signal that arrived during the call)
//   FALHA_MARCA      a path created when the failure has been injected
//   FALHA_NOME       open counts only paths whose last part is this name
//   FALHA_LEITURA    N: every read of a regular file returns at most N bytes,
//                    so that a read error can fall in the middle of a file
//   FALHA_SEMPRE     "operation=ERROR": every such call fails with that
//                    error, apart from the counted one (a directory that
//                    always refuses new files, say, and a disk then full)
// Only calls on regular files and directories count (never the console);
// fsync, fdatasync, ftruncate, rename, mkostemp, fallocate, fchmod, fchown
// and flock always count.
#include "shim.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using shim::mode_argument;
using shim::real;
using shim::regular_file;

long calls = 0;

bool count(const char *operation) {
    const char *list = std::getenv("FALHA_OPERACOES");
    if (list == nullptr) {
        return false;
    }
    const std::size_t n = std::strlen(operation);
    for (const char *p = std::strstr(list, operation); p != nullptr;
         p = std::strstr(p + 1, operation)) {
        const bool start_at = p == list || p[-1] == ',';
        if (start_at && (p[n] == '\0' || p[n] == ',')) {
            return true;
        }
    }
    return false;
}

bool is_file(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

void marker() {
    if (const char *path = std::getenv("FALHA_MARCA")) {
        const long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            syscall(SYS_close, fd);
        }
    }
}

int error_named(const char *name) {
    const struct {
        const char *name;
        int error;
    } errors[] = {{"ENOSPC", ENOSPC}, {"EMFILE", EMFILE},
                  {"ENFILE", ENFILE}, {"ENOMEM", ENOMEM},
                  {"EACCES", EACCES}, {"EPERM", EPERM},
                  {"EDQUOT", EDQUOT}, {"ENAMETOOLONG", ENAMETOOLONG},
                  {"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP},
                  {"EINTR", EINTR}};
    for (const auto &e : errors) {
        if (std::strcmp(name, e.name) == 0) {
            return e.error;
        }
    }
    return EIO;
}

// The error every call of `operation` fails with under FALHA_SEMPRE, or 0.
int permanent_error(const char *operation) {
    const char *always = std::getenv("FALHA_SEMPRE");
    const std::size_t n = std::strlen(operation);
    if (always == nullptr || std::strncmp(always, operation, n) != 0 || always[n] != '=') {
        return 0;
    }
    return error_named(always + n + 1);
}

// True when this call must fail; errno is then set. Ends the process when
// the action is "sair".
bool fail_now(const char *operation) {
    if (const int error = permanent_error(operation)) {
        errno = error;
        return true;
    }
    if (!count(operation)) {
        return false;
    }
    const char *at_call = std::getenv("FALHA_NA");
    if (at_call == nullptr || ++calls != std::atol(at_call)) {
        return false;
    }
    marker();
    const char *action = std::getenv("FALHA_ACAO");
    if (action == nullptr || std::strcmp(action, "sair") == 0) {
        _exit(77);
    }
    errno = error_named(action);
    return true;
}

bool name_counts(const char *path) {
    const char *name = std::getenv("FALHA_NOME");
    if (name == nullptr) {
        return true;
    }
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

bool open_fails(const char *path) {
    return name_counts(path) && fail_now("open");
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data_bytes, size_t n) {
    static auto original = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (is_file(fd) && fail_now("write")) {
        return -1;
    }
    return original(fd, data_bytes, n);
}

int fsync(int fd) {
    static auto original = real<int (*)(int)>("fsync");
    if (fail_now("fsync")) {
        return -1;
    }
    return original(fd);
}

int fdatasync(int fd) {
    static auto original = real<int (*)(int)>("fdatasync");
    if (fail_now("fdatasync")) {
        return -1;
    }
    return original(fd);
}

int ftruncate(int fd, off_t length) {
    static auto original = real<int (*)(int, off_t)>("ftruncate");
    if (fail_now("ftruncate")) {
        return -1;
    }
    return original(fd, length);
}

int close(int fd) {
    static auto original = real<int (*)(int)>("close");
    if (is_file(fd) && fail_now("close")) {
        // As the kernel does: the descriptor is released all the same.
        const int error = errno;
        original(fd);
        errno = error;
        return -1;
    }
    return original(fd);
}

int rename(const char *from, const char *to) {
    static auto original = real<int (*)(const char *, const char *)>("rename");
    if (fail_now("rename")) {
        return -1;
    }
    return original(from, to);
}

// open and openat, under both their names.
int open(const char *path, int flags, ...) {
    static auto original = real<int (*)(const char *, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_fails(path) ? -1 : original(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    static auto original = real<int (*)(const char *, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_fails(path) ? -1 : original(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    static auto original = real<int (*)(int, const char *, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_fails(path) ? -1 : original(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    static auto original = real<int (*)(int, const char *, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_fails(path) ? -1 : original(dir, path, flags, mode);
}

ssize_t read(int fd, void *data_bytes, size_t n) {
    static auto original = real<ssize_t (*)(int, void *, size_t)>("read");
    if (!regular_file(fd)) {
        return original(fd, data_bytes, n);
    }
    if (fail_now("read")) {
        return -1;
    }
    if (const char *limit = std::getenv("FALHA_LEITURA")) {
        const auto most = static_cast<size_t>(std::atol(limit));
        n = most > 0 && n > most ? most : n;
    }
    return original(fd, data_bytes, n);
}

int mkostemp(char *pattern, int flags) {
    static auto original = real<int (*)(char *, int)>("mkostemp");
    if (fail_now("mkostemp")) {
        return -1;
    }
    return original(pattern, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static auto original = real<int (*)(int, int, off_t, off_t)>("fallocate");
    if (fail_now("fallocate")) {
        return -1;
    }
    return original(fd, mode, offset, length);
}

int fchmod(int fd, mode_t mode) {
    static auto original = real<int (*)(int, mode_t)>("fchmod");
    if (fail_now("fchmod")) {
        return -1;
    }
    return original(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
    static auto original = real<int (*)(int, uid_t, gid_t)>("fchown");
    if (fail_now("fchown")) {
        return -1;
    }
    return original(fd, owner, group);
}

int flock(int fd, int operation) {
    static auto original = real<int (*)(int, int)>("flock");
    if (fail_now("flock")) {
        return -1;
    }
    return original(fd, operation);
}

} // extern "C"
