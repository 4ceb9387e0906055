#include "run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    // Held (or not supported here): the descriptor is kept open on purpose,
    // the lock lasts as long as it does.
    return resultado_trava::obtida;
}
