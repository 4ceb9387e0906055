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

long chamadas = 0;

bool conta(const char *operacao) {
    const char *lista = std::getenv("FALHA_OPERACOES");
    if (lista == nullptr) {
        return false;
    }
    const std::size_t n = std::strlen(operacao);
    for (const char *p = std::strstr(lista, operacao); p != nullptr;
         p = std::strstr(p + 1, operacao)) {
        const bool inicio = p == lista || p[-1] == ',';
        if (inicio && (p[n] == '\0' || p[n] == ',')) {
            return true;
        }
    }
    return false;
}

bool eh_arquivo(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

void marca() {
    if (const char *caminho = std::getenv("FALHA_MARCA")) {
        const long fd =
            syscall(SYS_openat, AT_FDCWD, caminho, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            syscall(SYS_close, fd);
        }
    }
}

// True when this call must fail; errno is then set. Ends the process when
// the action is "sair".
bool falha_agora(const char *operacao) {
    if (!conta(operacao)) {
        return false;
    }
    const char *na = std::getenv("FALHA_NA");
    if (na == nullptr || ++chamadas != std::atol(na)) {
        return false;
    }
    marca();
    const char *acao = std::getenv("FALHA_ACAO");
    if (acao == nullptr || std::strcmp(acao, "sair") == 0) {
        _exit(77);
    }
    errno = std::strcmp(acao, "ENOSPC") == 0 ? ENOSPC : EIO;
    return true;
}

template <typename F> F real(const char *nome) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *dados, size_t n) {
    static auto original = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (eh_arquivo(fd) && falha_agora("write")) {
        return -1;
    }
    return original(fd, dados, n);
}

int fsync(int fd) {
    static auto original = real<int (*)(int)>("fsync");
    if (falha_agora("fsync")) {
        return -1;
    }
    return original(fd);
}

int close(int fd) {
    static auto original = real<int (*)(int)>("close");
    if (eh_arquivo(fd) && falha_agora("close")) {
        // As the kernel does: the descriptor is released all the same.
        const int erro = errno;
        original(fd);
        errno = erro;
        return -1;
    }
    return original(fd);
}

int rename(const char *de, const char *para) {
    static auto original = real<int (*)(const char *, const char *)>("rename");
    if (falha_agora("rename")) {
        return -1;
    }
    return original(de, para);
}

} // extern "C"
