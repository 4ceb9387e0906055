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

int abre_cadastro_leitura(const char *caminho, std::string &motivo) {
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
    return fd;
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
