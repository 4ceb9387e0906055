// Preloaded into cad_client by the crash-state tests: records every call that
// changes what a crash could leave in one directory (creates, writes with
// their offsets and bytes, syncs, truncations, allocations, mode and owner
// changes, early writebacks, renames, links, unlinks and closes), one line per
// call, so that the test can rebuild every
// on-disk state a crash at any point may leave.
//
// Set by the environment of the program under test:
//   TRACE_IO_DIR            the directory watched (calls elsewhere pass untouched)
//   TRACE_IO_LOG            the file the lines are appended to
//   TRACE_IO_MAX_WRITE      N: a write to a watched file writes at most N bytes,
//                           so that a small save spans several writes
//   TRACE_IO_REFUSE_CREATE  "1": creating a file in the directory fails with
//                           EACCES, as in a directory the user may not write
//   TRACE_IO_SKIP_FSYNC     "1": fsync and fdatasync of a regular file succeed
//                           without syncing anything (a broken save protocol)
//
// Lines (names are relative to the watched directory, fds are the program's):
//   open FD NAME           an existing file opened
//   create FD NAME         a new file made under NAME
//   tmpfile FD             a new file with no name yet
//   write FD OFFSET HEX    bytes that reached the file
//   truncate FD LENGTH     fallocate FD MODE OFFSET LENGTH
//   fsync FD               fdatasync FD (completed, on a file or the directory)
//   opendir FD             the directory itself opened
//   rename FROM TO         unlink NAME         link FD NAME (linkat of an fd)
//   fchmod FD MODE         fchown FD UID GID   (completed; MODE in octal)
//   writeback FD OFFSET LENGTH   a sync_file_range that only starts writing
//   close FD
//   mode FD MODE           after each call above on an open regular file: the
//                          permission bits it then had (octal); not a change
#include "shim.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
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

constexpr int fds_max = 1024;
// 0: not watched; 1: a file in the directory; 2: the directory itself.
char watched[fds_max];

bool is_watched_file(int fd) {
    return fd >= 0 && fd < fds_max && watched[fd] == 1;
}

const char *watched_dir() {
    static char dir[PATH_MAX];
    static bool ready = false;
    if (!ready) {
        ready = true;
        const char *d = std::getenv("TRACE_IO_DIR");
        if (d == nullptr || realpath(d, dir) == nullptr) {
            dir[0] = '\0';
        }
    }
    return dir[0] != '\0' ? dir : nullptr;
}

bool flag(const char *name) {
    const char *v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void log_line(const char *text, std::size_t n) {
    static long fd = -2;
    if (fd == -2) {
        const char *path = std::getenv("TRACE_IO_LOG");
        fd = path ? syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                            0600)
                  : -1;
    }
    if (fd >= 0) {
        syscall(SYS_write, fd, text, n);
    }
}

void logf(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) {
        log_line(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
    }
}

// The permission bits of a watched regular file, after a call on it.
void log_mode(int fd) {
    struct stat st {};
    if (is_watched_file(fd) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        logf("mode %d %o\n", fd, static_cast<unsigned>(st.st_mode & 07777));
    }
}

// The directory a path given relative to `dirfd` lies in.
bool directory_of(int dirfd, const char *path, char *out) {
    char full[PATH_MAX * 2];
    if (path[0] == '/') {
        std::snprintf(full, sizeof full, "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof base) == nullptr) {
                return false;
            }
        } else {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            if (n < 0) {
                return false;
            }
            base[n] = '\0';
        }
        std::snprintf(full, sizeof full, "%s/%s", base, path);
    }
    char *slash = std::strrchr(full, '/');
    if (slash == full) {
        slash[1] = '\0';
    } else {
        *slash = '\0';
    }
    return realpath(full, out) != nullptr;
}

// The name of `path` in the watched directory, or null when it lies elsewhere.
const char *name_in_dir(int dirfd, const char *path) {
    const char *dir = watched_dir();
    char parent[PATH_MAX];
    if (dir == nullptr || path == nullptr || !directory_of(dirfd, path, parent) ||
        std::strcmp(parent, dir) != 0) {
        return nullptr;
    }
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool is_the_dir(int dirfd, const char *path) {
    const char *dir = watched_dir();
    char full[PATH_MAX];
    if (dir == nullptr) {
        return false;
    }
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        if (realpath(path, full) == nullptr) {
            return false;
        }
    } else {
        char link[64];
        char base[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n < 0) {
            return false;
        }
        base[n] = '\0';
        char joined[PATH_MAX * 2];
        std::snprintf(joined, sizeof joined, "%s/%s", base, path);
        if (realpath(joined, full) == nullptr) {
            return false;
        }
    }
    return std::strcmp(full, dir) == 0;
}

bool exists_at(int dirfd, const char *path) {
    struct stat st {};
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_watched(int fd) {
    return fd >= 0 && fd < fds_max && watched[fd] != 0;
}

void watch(int fd, char kind) {
    if (fd >= 0 && fd < fds_max) {
        watched[fd] = kind;
    }
}

using openat_fn = int (*)(int, const char *, int, ...);

int traced_openat(int dirfd, const char *path, int flags, mode_t mode) {
    static auto original = real<openat_fn>("openat");
    const bool tmpfile = (flags & O_TMPFILE) == O_TMPFILE;
    if (tmpfile && is_the_dir(dirfd, path)) {
        if (flag("TRACE_IO_REFUSE_CREATE")) {
            errno = EACCES;
            return -1;
        }
        const int fd = original(dirfd, path, flags, mode);
        if (fd >= 0) {
            watch(fd, 1);
            logf("tmpfile %d\n", fd);
        }
        return fd;
    }
    if ((flags & O_CREAT) == 0 && is_the_dir(dirfd, path)) {
        const int fd = original(dirfd, path, flags, mode);
        if (fd >= 0) {
            watch(fd, 2);
            logf("opendir %d\n", fd);
        }
        return fd;
    }
    const char *name = name_in_dir(dirfd, path);
    if (name == nullptr) {
        return original(dirfd, path, flags, mode);
    }
    const bool existed = exists_at(dirfd, path);
    if (!existed && (flags & O_CREAT) != 0 && flag("TRACE_IO_REFUSE_CREATE")) {
        errno = EACCES;
        return -1;
    }
    const int fd = original(dirfd, path, flags, mode);
    if (fd < 0) {
        return fd;
    }
    if (!existed) {
        watch(fd, 1);
        logf("create %d %s\n", fd, name);
        log_mode(fd);
    } else if (regular_file(fd)) {
        watch(fd, 1);
        logf("open %d %s\n", fd, name);
        if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
            logf("truncate %d 0\n", fd);
        }
    }
    return fd;
}

int traced_mkstemp(char *model, int flags, int suffix) {
    const char *name = name_in_dir(AT_FDCWD, model);
    if (name != nullptr && flag("TRACE_IO_REFUSE_CREATE")) {
        errno = EACCES;
        return -1;
    }
    static auto original = real<int (*)(char *, int, int)>("mkostemps");
    const int fd = original(model, suffix, flags);
    if (fd >= 0 && name != nullptr) {
        watch(fd, 1);
        logf("create %d %s\n", fd, std::strrchr(model, '/') ? std::strrchr(model, '/') + 1 : model);
        log_mode(fd);
    }
    return fd;
}

void log_write(int fd, off_t offset, const void *data, std::size_t n) {
    static const char hex[] = "0123456789abcdef";
    char head[64];
    const int h =
        std::snprintf(head, sizeof head, "write %d %lld ", fd, static_cast<long long>(offset));
    char *line = static_cast<char *>(std::malloc(static_cast<std::size_t>(h) + 2 * n + 1));
    if (line == nullptr) {
        return;
    }
    std::memcpy(line, head, static_cast<std::size_t>(h));
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < n; ++i) {
        line[h + 2 * i] = hex[bytes[i] >> 4];
        line[h + 2 * i + 1] = hex[bytes[i] & 15];
    }
    line[h + 2 * n] = '\n';
    log_line(line, static_cast<std::size_t>(h) + 2 * n + 1);
    std::free(line);
}

std::size_t capped(std::size_t n) {
    const char *max = std::getenv("TRACE_IO_MAX_WRITE");
    const long cap = max ? std::atol(max) : 0;
    return cap > 0 && n > static_cast<std::size_t>(cap) ? static_cast<std::size_t>(cap) : n;
}

// `call`: "fsync" or "fdatasync", made and logged under that name.
int traced_sync(int fd, const char *call) {
    static auto real_fsync = real<int (*)(int)>("fsync");
    static auto real_fdatasync = real<int (*)(int)>("fdatasync");
    const bool skip = flag("TRACE_IO_SKIP_FSYNC") && regular_file(fd);
    if (skip) {
        return 0;
    }
    const int r = std::strcmp(call, "fsync") == 0 ? real_fsync(fd) : real_fdatasync(fd);
    if (r == 0 && is_watched(fd)) {
        logf("%s %d\n", call, fd);
    }
    log_mode(fd);
    return r;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return traced_openat(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return traced_openat(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return traced_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return traced_openat(dirfd, path, flags, mode);
}

int mkstemp(char *model) {
    return traced_mkstemp(model, 0, 0);
}
int mkostemp(char *model, int flags) {
    return traced_mkstemp(model, flags, 0);
}
int mkstemps(char *model, int suffix) {
    return traced_mkstemp(model, 0, suffix);
}
int mkostemps(char *model, int suffix, int flags) {
    return traced_mkstemp(model, flags, suffix);
}

ssize_t write(int fd, const void *data, size_t n) {
    static auto original = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (!is_watched(fd)) {
        return original(fd, data, n);
    }
    const bool append = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
    struct stat st {};
    const off_t offset = append && fstat(fd, &st) == 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
    const ssize_t r = original(fd, data, capped(n));
    if (r > 0) {
        log_write(fd, offset, data, static_cast<std::size_t>(r));
    }
    log_mode(fd);
    return r;
}

ssize_t pwrite(int fd, const void *data, size_t n, off_t offset) {
    static auto original = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (!is_watched(fd)) {
        return original(fd, data, n, offset);
    }
    const ssize_t r = original(fd, data, capped(n), offset);
    if (r > 0) {
        log_write(fd, offset, data, static_cast<std::size_t>(r));
    }
    log_mode(fd);
    return r;
}

ssize_t pwrite64(int fd, const void *data, size_t n, off_t offset) {
    return pwrite(fd, data, n, offset);
}

int fsync(int fd) {
    return traced_sync(fd, "fsync");
}

int fdatasync(int fd) {
    return traced_sync(fd, "fdatasync");
}

int ftruncate(int fd, off_t length) {
    static auto original = real<int (*)(int, off_t)>("ftruncate");
    const int r = original(fd, length);
    if (r == 0 && is_watched(fd)) {
        logf("truncate %d %lld\n", fd, static_cast<long long>(length));
    }
    log_mode(fd);
    return r;
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static auto original = real<int (*)(int, int, off_t, off_t)>("fallocate");
    const int r = original(fd, mode, offset, length);
    if (r == 0 && is_watched(fd)) {
        logf("fallocate %d %d %lld %lld\n", fd, mode, static_cast<long long>(offset),
             static_cast<long long>(length));
    }
    log_mode(fd);
    return r;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    return fallocate(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    static auto original = real<int (*)(int, off_t, off_t)>("posix_fallocate");
    const int r = original(fd, offset, length);
    if (r == 0 && is_watched(fd)) {
        logf("fallocate %d 0 %lld %lld\n", fd, static_cast<long long>(offset),
             static_cast<long long>(length));
    }
    return r;
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
    return posix_fallocate(fd, offset, length);
}

int fchmod(int fd, mode_t mode) {
    static auto original = real<int (*)(int, mode_t)>("fchmod");
    const int r = original(fd, mode);
    if (r == 0 && is_watched(fd)) {
        logf("fchmod %d %o\n", fd, static_cast<unsigned>(mode));
    }
    log_mode(fd);
    return r;
}

int fchown(int fd, uid_t owner, gid_t group) {
    static auto original = real<int (*)(int, uid_t, gid_t)>("fchown");
    const int r = original(fd, owner, group);
    if (r == 0 && is_watched(fd)) {
        logf("fchown %d %d %d\n", fd, static_cast<int>(owner), static_cast<int>(group));
    }
    log_mode(fd);
    return r;
}

int sync_file_range(int fd, off_t offset, off_t length, unsigned flags) {
    static auto original = real<int (*)(int, off_t, off_t, unsigned)>("sync_file_range");
    const int r = original(fd, offset, length, flags);
    if (r == 0 && is_watched(fd)) {
        logf("writeback %d %lld %lld\n", fd, static_cast<long long>(offset),
             static_cast<long long>(length));
    }
    log_mode(fd);
    return r;
}

int renameat2(int olddir, const char *from, int newdir, const char *to, unsigned flags) {
    static auto original =
        real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const char *a = name_in_dir(olddir, from);
    const char *b = name_in_dir(newdir, to);
    const int r = original(olddir, from, newdir, to, flags);
    if (r == 0 && a != nullptr && b != nullptr) {
        logf("rename %s %s\n", a, b);
    }
    return r;
}

int renameat(int olddir, const char *from, int newdir, const char *to) {
    return renameat2(olddir, from, newdir, to, 0);
}

int rename(const char *from, const char *to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dirfd, const char *path, int flags) {
    static auto original = real<int (*)(int, const char *, int)>("unlinkat");
    const char *name = name_in_dir(dirfd, path);
    const int r = original(dirfd, path, flags);
    if (r == 0 && name != nullptr) {
        logf("unlink %s\n", name);
    }
    return r;
}

int unlink(const char *path) {
    return unlinkat(AT_FDCWD, path, 0);
}

int linkat(int olddir, const char *from, int newdir, const char *to, int flags) {
    static auto original = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    const char *name = name_in_dir(newdir, to);
    const bool by_fd = (flags & AT_EMPTY_PATH) != 0 && from[0] == '\0';
    int source_fd = by_fd ? olddir : -1;
    if (!by_fd && std::strncmp(from, "/proc/self/fd/", 14) == 0) {
        source_fd = std::atoi(from + 14);
    }
    const int r = original(olddir, from, newdir, to, flags);
    if (r == 0 && name != nullptr && is_watched(source_fd)) {
        logf("link %d %s\n", source_fd, name);
    }
    return r;
}

int close(int fd) {
    static auto original = real<int (*)(int)>("close");
    if (is_watched(fd)) {
        watched[fd] = 0;
        logf("close %d\n", fd);
    }
    return original(fd);
}

} // extern "C"
