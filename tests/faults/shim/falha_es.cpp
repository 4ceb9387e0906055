// Preloaded into cad_client by the fault tests: makes one call to write,
// fsync, close or rename on a file fail, or ends the process right there, as
// a crash or a failing disk would.
//
// Set by the environment of the program under test:
//   FALHA_OPERACOES  the calls that count, e.g. "write,fsync,close,rename"
//   FALHA_NA         N: the Nth counted call (from 1) is the one that fails
//   FALHA_ACAO       "sair" (_exit(77) before the call), "EIO" or "ENOSPC"
//                    (the call is not made and fails with that error)
//   FALHA_MARCA      a path created when the failure has been injected
// Only calls on regular files and directories count (never the console), and
// rename always counts.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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

// True when this call must fail; errno is then set. Ends the process when
// the action is "sair".
bool fail_now(const char *operation) {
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
    errno = std::strcmp(action, "ENOSPC") == 0 ? ENOSPC : EIO;
    return true;
}

template <typename F> F real(const char *nome) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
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

} // extern "C"
