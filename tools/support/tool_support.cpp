#include "tool_support.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string motivo_do_erro(int erro) {
    switch (erro) {
    case ENOENT:
        return "arquivo inexistente";
    case EACCES:
    case EPERM:
        return "permissão negada";
    case EISDIR:
        return "é um diretório";
    case ENOTDIR:
        return "um componente do caminho não é um diretório";
    case ELOOP:
        return "laço de links simbólicos";
    case ENAMETOOLONG:
        return "nome longo demais";
    case EIO:
        return "erro de entrada e saída";
    case ENOSPC:
        return "não há espaço no dispositivo";
    case ENOMEM:
        return "memória insuficiente";
    default:
        return std::strerror(erro);
    }
}

std::string motivo_da_carga(const estado_carga &estado, std::string_view leitura) {
    if (estado.erro == EISDIR) {
        return "é um diretório";
    }
    if (estado.erro == EINVAL) {
        return "não é um arquivo comum"; // a FIFO, a device, a socket
    }
    return std::string(leitura) + motivo_do_erro(estado.existia ? estado.erro : ENOENT);
}

bool le_codigo(std::string_view texto, std::int32_t &codigo) {
    const std::string_view numero = texto.starts_with('+') ? texto.substr(1) : texto;
    if (numero.empty() || (numero.size() < texto.size() && numero.front() == '-')) {
        return false;
    }
    const char *fim = numero.data() + numero.size();
    const auto [p, erro] = std::from_chars(numero.data(), fim, codigo);
    return erro == std::errc{} && p == fim;
}

int abre_cadastro_leitura(const char *caminho, std::string &motivo, struct stat *visto) {
    const int fd = open(caminho, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        motivo = "não foi possível abrir: " + motivo_do_erro(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        motivo = "não foi possível examinar: " + motivo_do_erro(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        motivo = S_ISDIR(st.st_mode) ? "é um diretório" : "não é um arquivo comum";
        close(fd);
        return -1;
    }
    if (visto != nullptr) {
        *visto = st;
    }
    return fd;
}

bool le_inteiro(int fd, std::string &dados, int &erro) {
    // Room past the size it has now, so its end is seen without growing.
    constexpr std::size_t folga = std::size_t{1} << 16;
    struct stat st {};
    const std::size_t previsto =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    dados.resize(previsto + folga);
    std::size_t lido = 0;
    for (;;) {
        if (lido == dados.size()) {
            dados.resize(dados.size() * 2);
        }
        const ssize_t n = read(fd, dados.data() + lido, dados.size() - lido);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            erro = errno;
            dados.resize(lido);
            return false;
        }
        if (n == 0) {
            dados.resize(lido);
            return true;
        }
        lido += static_cast<std::size_t>(n);
    }
}

bool escreve_saida(std::string_view texto) {
    while (!texto.empty()) {
        const ssize_t n = write(STDOUT_FILENO, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool descarrega(saida_em_blocos &saida, bool tudo) {
    constexpr std::size_t bloco = std::size_t{64} * 1024;
    if (!saida.falhou && (tudo || saida.texto.size() >= bloco)) {
        if (!escreve_saida(saida.texto)) {
            saida.falhou = true;
            saida.erro = errno;
        }
        saida.texto.clear();
    }
    return !saida.falhou;
}
