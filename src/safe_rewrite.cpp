#include "safe_rewrite.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string diretorio_de(const std::string &caminho) {
    const auto barra = caminho.rfind('/');
    if (barra == std::string::npos) {
        return ".";
    }
    return barra == 0 ? "/" : caminho.substr(0, barra);
}

std::string nome_de(const std::string &caminho) {
    const auto barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// The path a chain of symbolic links ends at, whether or not that file exists.
bool segue_ligacoes(const char *caminho, std::string &destino) {
    destino = caminho;
    for (int saltos = 0; saltos < 40; ++saltos) {
        char alvo[PATH_MAX];
        const ssize_t n = readlink(destino.c_str(), alvo, sizeof alvo - 1);
        if (n < 0) {
            return errno == EINVAL || errno == ENOENT;
        }
        alvo[n] = '\0';
        if (alvo[0] == '/') {
            destino = alvo;
        } else {
            destino = diretorio_de(destino) + "/" + alvo;
        }
    }
    return false;
}

void fecha(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool sincroniza_diretorio(const std::string &diretorio) {
    const int fd = open(diretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

resultado_abertura abre_substituicao(const char *caminho, substituicao &s) {
    s = substituicao{};
    if (!segue_ligacoes(caminho, s.destino)) {
        return resultado_abertura::recusada;
    }
    // O_NONBLOCK: opening a FIFO must never wait. Read as well as write: a
    // file this run cannot read was never loaded, and replacing it would
    // lose all it holds unseen.
    s.fd_destino = open(s.destino.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (s.fd_destino >= 0) {
        struct stat st {};
        if (fstat(s.fd_destino, &st) != 0 || !S_ISREG(st.st_mode)) {
            fecha(s.fd_destino);
            return resultado_abertura::recusada;
        }
        s.existia = true;
        s.modo = st.st_mode & 07777;
        s.dono = st.st_uid;
        s.grupo = st.st_gid;
    } else if (errno != ENOENT) {
        return resultado_abertura::recusada;
    }
    std::string modelo = diretorio_de(s.destino) + "/." + nome_de(s.destino) + ".XXXXXX";
    s.fd = mkostemp(modelo.data(), O_CLOEXEC);
    if (s.fd >= 0) {
        s.temporario = modelo;
        return resultado_abertura::aberta;
    }
    if (!s.existia) {
        return resultado_abertura::recusada;
    }
    // No new file can be made beside it: rewrite the file where it stands.
    s.fd = s.fd_destino;
    s.fd_destino = -1;
    const int flags = fcntl(s.fd, F_GETFL);
    fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
    return resultado_abertura::aberta;
}

bool escreve_substituicao(substituicao &s, const void *dados, std::size_t tamanho) {
    const char *p = static_cast<const char *>(dados);
    while (tamanho > 0) {
        const ssize_t n = write(s.fd, p, tamanho);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        tamanho -= static_cast<std::size_t>(n);
        s.escrito += n;
    }
    return true;
}

bool conclui_substituicao(substituicao &s) {
    const bool no_lugar = s.temporario.empty();
    bool ok = true;
    if (no_lugar) {
        ok = ftruncate(s.fd, s.escrito) == 0;
    } else if (s.existia) {
        ok = fchmod(s.fd, s.modo) == 0;
        if (ok && fchown(s.fd, s.dono, s.grupo) != 0) {
            // Not the owner: the file becomes ours, with the same permission bits.
        }
    }
    ok = ok && fsync(s.fd) == 0;
    const int fd = s.fd;
    s.fd = -1;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        abandona_substituicao(s);
        return false;
    }
    if (!no_lugar) {
        if (rename(s.temporario.c_str(), s.destino.c_str()) != 0) {
            abandona_substituicao(s);
            return false;
        }
        s.temporario.clear();
        fecha(s.fd_destino);
        return sincroniza_diretorio(diretorio_de(s.destino));
    }
    return true;
}

void abandona_substituicao(substituicao &s) {
    fecha(s.fd);
    fecha(s.fd_destino);
    if (!s.temporario.empty()) {
        unlink(s.temporario.c_str());
        s.temporario.clear();
    }
}
