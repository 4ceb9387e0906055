#include "run_lock.h"

#include "client_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool alfanumerico(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name the save gives its new file beside "clientes.txt": the file's name
// after a dot, then a dot and six letters or digits (mkstemp's suffix).
bool nome_de_temporario(std::string_view nome) {
    const std::string_view arquivo = arquivo_clientes;
    const std::size_t prefixo = arquivo.size() + 2;
    if (nome.size() != prefixo + 6 || nome[0] != '.' || nome.substr(1, arquivo.size()) != arquivo ||
        nome[prefixo - 1] != '.') {
        return false;
    }
    for (char c : nome.substr(prefixo)) {
        if (!alfanumerico(c)) {
            return false;
        }
    }
    return true;
}

// A run killed during its save (SIGKILL, a power cut) leaves its new file
// behind, holding personal data. With the lock held no other run can be
// saving, so every such file in the directory is abandoned and goes.
void remove_temporarios_abandonados(int diretorio) {
    const int copia = fcntl(diretorio, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) {
        return;
    }
    DIR *d = fdopendir(copia);
    if (d == nullptr) {
        close(copia);
        return;
    }
    while (const dirent *e = readdir(d)) {
        struct stat st {};
        if (nome_de_temporario(e->d_name) &&
            fstatat(diretorio, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            unlinkat(diretorio, e->d_name, 0);
        }
    }
    closedir(d);
}

} // namespace

resultado_trava trava_registro() {
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return resultado_trava::obtida;
    }
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return resultado_trava::em_uso;
    }
    if (r == 0) {
        remove_temporarios_abandonados(fd);
    }
    // Held (or not supported here): the descriptor is kept open on purpose,
    // the lock lasts as long as it does.
    return resultado_trava::obtida;
}
