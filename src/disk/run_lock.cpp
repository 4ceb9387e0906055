#include "disk/run_lock.h"

#include "disk/safe_rewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

resultado_trava trava_registro(const char *caminho, std::string &arquivo_resolvido) {
    if (!resolve_ligacoes(caminho, arquivo_resolvido)) {
        arquivo_resolvido = caminho;
    }
    const std::string diretorio = diretorio_de(arquivo_resolvido);
    const int fd = open(diretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return resultado_trava::diretorio_ilegivel;
    }
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return resultado_trava::em_uso;
    }
    if (r != 0) {
        // ENOLCK, EOPNOTSUPP: nothing to hold; the identity check at the
        // save stands in for the lock.
        const int erro = errno;
        close(fd);
        errno = erro;
        return resultado_trava::sem_trava;
    }
    // With the lock held no other run can be saving this file, so a
    // leftover of a killed save beside it is abandoned.
    remove_sobras(diretorio, nome_de(arquivo_resolvido));
    // The descriptor is kept open on purpose: the lock lasts as long as it does.
    return resultado_trava::obtida;
}
