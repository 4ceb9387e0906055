// Preloaded into cad_client by the fault tests: makes one call to open, read,
// write, fsync, close, rename, mkostemp or fallocate on a file fail, or ends
// the process right there, as a crash or a failing disk would.
//
// Set by the environment of the program under test:
//   FALHA_OPERACOES  the calls that count, e.g. "write,fsync,close,rename"
//   FALHA_NA         N: the Nth counted call (from 1) is the one that fails
//   FALHA_ACAO       "sair" (_exit(77) before the call), or the name of the
//                    error the call fails with, not being made: "EIO",
//                    "ENOSPC", "EMFILE", "ENFILE", "ENOMEM", "EACCES", "EPERM",
//                    "EDQUOT", "ENAMETOOLONG"
//   FALHA_MARCA      a path created when the failure has been injected
//   FALHA_NOME       open counts only paths whose last part is this name
//   FALHA_LEITURA    N: every read of a regular file returns at most N bytes,
//                    so that a read error can fall in the middle of a file
//   FALHA_SEMPRE     "operation=ERROR": every such call fails with that
//                    error, apart from the counted one (a directory that
//                    always refuses new files, say, and a disk then full)
// Only calls on regular files and directories count (never the console);
// rename, mkostemp and fallocate always count.
#include <cerrno>
#include <cstdarg>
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

int erro_de(const char *nome) {
    const struct {
        const char *nome;
        int erro;
    } erros[] = {
        {"ENOSPC", ENOSPC}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENOMEM", ENOMEM},
        {"EACCES", EACCES}, {"EPERM", EPERM},   {"EDQUOT", EDQUOT}, {"ENAMETOOLONG", ENAMETOOLONG}};
    for (const auto &e : erros) {
        if (std::strcmp(nome, e.nome) == 0) {
            return e.erro;
        }
    }
    return EIO;
}

bool nome_conta(const char *caminho) {
    const char *nome = std::getenv("FALHA_NOME");
    if (nome == nullptr) {
        return true;
    }
    const char *barra = std::strrchr(caminho, '/');
    return std::strcmp(barra != nullptr ? barra + 1 : caminho, nome) == 0;
}

bool eh_regular(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The error every call of `operacao` fails with under FALHA_SEMPRE, or 0.
int erro_permanente(const char *operacao) {
    const char *sempre = std::getenv("FALHA_SEMPRE");
    const std::size_t n = std::strlen(operacao);
    if (sempre == nullptr || std::strncmp(sempre, operacao, n) != 0 || sempre[n] != '=') {
        return 0;
    }
    return erro_de(sempre + n + 1);
}

// True when this call must fail; errno is then set. Ends the process when
// the action is "sair".
bool falha_agora(const char *operacao) {
    if (const int erro = erro_permanente(operacao)) {
        errno = erro;
        return true;
    }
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
    errno = erro_de(acao);
    return true;
}

bool falha_ao_abrir(const char *caminho) {
    return nome_conta(caminho) && falha_agora("open");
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

// open and openat, in both their names. The mode is there only with O_CREAT
// or O_TMPFILE.
#define CAD_CLIENT_MODO(modo)                                                                      \
    mode_t modo = 0;                                                                               \
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {                                                    \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        modo = va_arg(args, mode_t);                                                               \
        va_end(args);                                                                              \
    }

int open(const char *caminho, int flags, ...) {
    static auto original = real<int (*)(const char *, int, ...)>("open");
    CAD_CLIENT_MODO(modo)
    return falha_ao_abrir(caminho) ? -1 : original(caminho, flags, modo);
}

int open64(const char *caminho, int flags, ...) {
    static auto original = real<int (*)(const char *, int, ...)>("open64");
    CAD_CLIENT_MODO(modo)
    return falha_ao_abrir(caminho) ? -1 : original(caminho, flags, modo);
}

int openat(int dir, const char *caminho, int flags, ...) {
    static auto original = real<int (*)(int, const char *, int, ...)>("openat");
    CAD_CLIENT_MODO(modo)
    return falha_ao_abrir(caminho) ? -1 : original(dir, caminho, flags, modo);
}

int openat64(int dir, const char *caminho, int flags, ...) {
    static auto original = real<int (*)(int, const char *, int, ...)>("openat64");
    CAD_CLIENT_MODO(modo)
    return falha_ao_abrir(caminho) ? -1 : original(dir, caminho, flags, modo);
}

#undef CAD_CLIENT_MODO

ssize_t read(int fd, void *dados, size_t n) {
    static auto original = real<ssize_t (*)(int, void *, size_t)>("read");
    if (!eh_regular(fd)) {
        return original(fd, dados, n);
    }
    if (falha_agora("read")) {
        return -1;
    }
    if (const char *limite = std::getenv("FALHA_LEITURA")) {
        const auto maximo = static_cast<size_t>(std::atol(limite));
        n = maximo > 0 && n > maximo ? maximo : n;
    }
    return original(fd, dados, n);
}

int mkostemp(char *modelo, int flags) {
    static auto original = real<int (*)(char *, int)>("mkostemp");
    if (falha_agora("mkostemp")) {
        return -1;
    }
    return original(modelo, flags);
}

int fallocate(int fd, int modo, off_t inicio, off_t tamanho) {
    static auto original = real<int (*)(int, int, off_t, off_t)>("fallocate");
    if (falha_agora("fallocate")) {
        return -1;
    }
    return original(fd, modo, inicio, tamanho);
}

} // extern "C"
