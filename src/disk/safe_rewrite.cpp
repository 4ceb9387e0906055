#include "disk/safe_rewrite.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void fecha(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Records the errno of the failed step; always false, so that it reads as
// the step's outcome in `return falha(s)` and `call() == 0 || falha(s)`. A
// failed call sets errno; EIO stands in should one leave 0, since an `erro`
// of 0 says that nothing failed and the failure would then read as success.
bool falha(substituicao &s, int erro = errno) {
    s.erro = erro != 0 ? erro : EIO;
    return false;
}

bool sincroniza_diretorio(const std::string &diretorio, int &erro) {
    const int fd = open(diretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        erro = errno;
        return false;
    }
    const bool ok = fsync(fd) == 0;
    erro = ok ? 0 : errno;
    close(fd);
    return ok;
}

// Opens the file being replaced, when it exists, and notes what it is.
bool abre_alvo(substituicao &s) {
    // Read and write: the save may have to rewrite it in place, and a file
    // that may not be written is refused.
    s.fd_alvo = abre_arquivo_comum(s.alvo.c_str(), O_RDWR, s.original);
    if (s.fd_alvo < 0) {
        return errno == ENOENT || falha(s);
    }
    s.existia = true;
    return true;
}

bool cria_temporario(substituicao &s) {
    std::string modelo =
        diretorio_de(s.alvo) + "/." + nome_de(s.alvo) + marca_temporario + "XXXXXX";
    s.fd = mkostemp(modelo.data(), O_CLOEXEC);
    if (s.fd < 0) {
        return falha(s);
    }
    s.temporario = modelo;
    return true;
}

// Only a directory that refuses new files for permission sends the save to
// rewrite in place; a full disk or a long name would fail there too, or worse.
bool pode_reescrever_no_lugar(const substituicao &s) {
    return s.existia && s.opcoes.permite_no_lugar && (s.erro == EACCES || s.erro == EPERM);
}

// The new file takes the former one's owner, group and permission bits. Not
// allowed to keep the owner, it still keeps the group; not allowed that
// either, the group loses its access rather than hand the data to another.
bool aplica_dono_e_modo(substituicao &s) {
    if (!s.opcoes.mantem_dono_e_modo || !s.existia) {
        // Personal data: 0600 whatever the umask made of mkostemp's mode.
        return fchmod(s.fd, 0600) == 0 || falha(s);
    }
    mode_t modo = s.original.st_mode & 07777;
    if (fchown(s.fd, s.original.st_uid, s.original.st_gid) != 0 &&
        fchown(s.fd, static_cast<uid_t>(-1), s.original.st_gid) != 0) {
        modo &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    return fchmod(s.fd, modo) == 0 || falha(s);
}

// The new bytes went over the former ones, so the file is at least as long
// as the new content, the former content's tail past its end. fdatasync puts
// the new bytes on the disk before the cut is asked for: from then on a crash
// finds the whole new content, followed at most by that tail. Cut first, the
// disk could take the cut before the bytes and keep the former content cut
// short at the new size; and a file emptied before the writes (the space is
// reserved instead, by reserva_substituicao) holds no client at all until
// they reach the disk. Then ftruncate drops the tail, and fsync makes the new
// size and the times durable, which the fdatasync before the cut did not
// cover.
bool conclui_no_lugar(substituicao &s) {
    bool ok = (fdatasync(s.fd) == 0 || falha(s)) && (ftruncate(s.fd, s.escrito) == 0 || falha(s)) &&
              (fsync(s.fd) == 0 || falha(s));
    const int fd = s.fd;
    s.fd = -1;
    ok = (close(fd) == 0 || falha(s)) && ok;
    return ok;
}

bool conclui_por_troca(substituicao &s) {
    bool ok = aplica_dono_e_modo(s) && (fsync(s.fd) == 0 || falha(s));
    const int fd = s.fd;
    s.fd = -1;
    ok = (close(fd) == 0 || falha(s)) && ok;
    if (!ok || rename(s.temporario.c_str(), s.alvo.c_str()) != 0) {
        if (ok) {
            falha(s);
        }
        abandona_substituicao(s);
        return false;
    }
    s.temporario.clear();
    fecha(s.fd_alvo);
    int erro = 0;
    return sincroniza_diretorio(diretorio_de(s.alvo), erro) || falha(s, erro);
}

bool alfanumerico(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool eh_sobra(std::string_view entrada, std::string_view nome) {
    const std::string_view marca = marca_temporario;
    const std::size_t prefixo = 1 + nome.size() + marca.size();
    if (entrada.size() != prefixo + 6 || entrada[0] != '.' ||
        entrada.substr(1, nome.size()) != nome ||
        entrada.substr(1 + nome.size(), marca.size()) != marca) {
        return false;
    }
    for (const char c : entrada.substr(prefixo)) {
        if (!alfanumerico(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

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

int abre_arquivo_comum(const char *caminho, int flags, struct stat &visto) {
    const int fd = open(caminho, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    int erro = 0;
    // fstat of a descriptor just opened can still fail (EOVERFLOW on a
    // 32-bit build, for a file too large for its struct stat): the file is
    // then refused as one that cannot be opened, never judged from a struct
    // left unfilled.
    if (fstat(fd, &visto) != 0) {
        erro = errno;
    } else if (!S_ISREG(visto.st_mode)) {
        erro = S_ISDIR(visto.st_mode) ? EISDIR : EINVAL;
    }
    if (erro != 0) {
        close(fd);
        errno = erro;
        return -1;
    }
    return fd;
}

bool resolve_ligacoes(const char *caminho, std::string &alvo) {
    alvo = caminho;
    for (int saltos = 0; saltos < 40; ++saltos) {
        char apontado[PATH_MAX];
        const ssize_t n = readlink(alvo.c_str(), apontado, sizeof apontado - 1);
        if (n < 0) {
            return errno == EINVAL || errno == ENOENT;
        }
        apontado[n] = '\0';
        if (apontado[0] == '/') {
            alvo = apontado;
        } else {
            alvo = diretorio_de(alvo) + "/" + apontado;
        }
    }
    errno = ELOOP;
    return false;
}

resultado_abertura abre_substituicao(const char *caminho, substituicao &s,
                                     const opcoes_substituicao &opcoes) {
    s = substituicao{};
    s.opcoes = opcoes;
    if (!resolve_ligacoes(caminho, s.alvo)) {
        falha(s);
        return resultado_abertura::recusada;
    }
    if (!abre_alvo(s)) {
        fecha(s.fd_alvo);
        return resultado_abertura::recusada;
    }
    if (cria_temporario(s)) {
        return resultado_abertura::aberta;
    }
    if (!pode_reescrever_no_lugar(s)) {
        fecha(s.fd_alvo);
        return resultado_abertura::recusada;
    }
    // The directory refuses a new file: rewrite the file where it stands.
    s.erro = 0;
    s.fd = s.fd_alvo;
    s.fd_alvo = -1;
    const int flags = fcntl(s.fd, F_GETFL);
    fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
    return resultado_abertura::aberta;
}

bool reserva_substituicao(substituicao &s, off_t tamanho) {
    if (!no_lugar(s)) {
        return true;
    }
    // FALLOC_FL_KEEP_SIZE: a crash must not leave the file grown with zero
    // bytes, which would load as clients of code 0.
    int r;
    do {
        r = tamanho > 0 ? fallocate(s.fd, FALLOC_FL_KEEP_SIZE, 0, tamanho) : 0;
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        return falha(s);
    }
    s.reservado = true;
    return true;
}

// Written bytes the disk is asked to start on, in one request. The crash
// tests build a copy of the program with a few hundred bytes here, so that
// the saves they trace, of a few records, reach it.
#ifndef CAD_CLIENT_ENVIO_ANTECIPADO
#define CAD_CLIENT_ENVIO_ANTECIPADO (8 << 20)
#endif
constexpr off_t envio_antecipado = CAD_CLIENT_ENVIO_ANTECIPADO;

bool escreve_substituicao(substituicao &s, const void *dados, std::size_t tamanho) {
    if (no_lugar(s) && !s.reservado) {
        return falha(s, EINVAL);
    }
    const char *p = static_cast<const char *>(dados);
    while (tamanho > 0) {
        const ssize_t n = write(s.fd, p, tamanho);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of one byte or more to a regular file returns 0 on no
            // file system Linux has; should one, it is taken as a full disk.
            return falha(s, n < 0 ? errno : ENOSPC);
        }
        p += n;
        tamanho -= static_cast<std::size_t>(n);
        s.escrito += n;
    }
    if (s.escrito - s.enviado >= envio_antecipado) {
        // Only a request to start: the flush at the end still waits for all.
        sync_file_range(s.fd, s.enviado, s.escrito - s.enviado, SYNC_FILE_RANGE_WRITE);
        s.enviado = s.escrito;
    }
    return true;
}

bool conclui_substituicao(substituicao &s) {
    if (s.fd < 0) {
        return falha(s, EBADF);
    }
    if (no_lugar(s)) {
        return conclui_no_lugar(s);
    }
    return conclui_por_troca(s);
}

void abandona_substituicao(substituicao &s) {
    fecha(s.fd);
    fecha(s.fd_alvo);
    if (!s.temporario.empty()) {
        unlink(s.temporario.c_str());
        s.temporario.clear();
    }
}

void remove_sobras(const std::string &diretorio, std::string_view nome) {
    const int fd = open(diretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR *d = fdopendir(fd);
    // Only a lack of memory for the stream fails it (fd is a directory
    // opened for reading); the leftovers then stay, as when the directory
    // cannot be opened: removing them only tidies up, and no save needs it.
    if (d == nullptr) {
        close(fd);
        return;
    }
    // A save hands its new file to the register's owner before the rename,
    // so a run of root killed there leaves a file of that owner, not root's.
    const uid_t eu = geteuid();
    uid_t dono = eu;
    struct stat registro {};
    if (fstatat(fd, std::string(nome).c_str(), &registro, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(registro.st_mode)) {
        dono = registro.st_uid;
    }
    while (const dirent *e = readdir(d)) {
        // fstatat fails when the entry went away since readdir (removed by
        // some other process: the lock keeps out our own runs alone); an
        // entry that cannot be examined is left alone, since only a regular
        // file of ours or of the register's owner may go.
        struct stat st {};
        if (eh_sobra(e->d_name, nome) && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && (st.st_uid == eu || st.st_uid == dono)) {
            unlinkat(fd, e->d_name, 0);
        }
    }
    closedir(d);
}
