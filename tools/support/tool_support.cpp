#include "tool_support.h"

#include "safe_rewrite.h"
#include "utf8.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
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

namespace {

// Why a register could not be opened or read, from the errno of the failure:
// the refusal of anything but a regular file, or the reason after `leitura`.
std::string motivo_da_abertura(int erro, std::string_view leitura) {
    // These two cases come before the general table because they are whole answers without the
    // `leitura` prefix, and because the table would call EINVAL an invalid argument, which says
    // nothing about the kind of file.
    if (erro == EISDIR) {
        return "é um diretório";
    }
    if (erro == EINVAL) {
        return "não é um arquivo comum"; // a FIFO, a device, a socket
    }
    return std::string(leitura) + motivo_do_erro(erro);
}

} // namespace

std::string motivo_da_carga(const estado_carga &estado, std::string_view leitura) {
    // A register that did not exist is reported as ENOENT, whatever estado.erro holds.
    return motivo_da_abertura(estado.existia ? estado.erro : ENOENT, leitura);
}

bool converte_codigo(std::string_view texto, std::int32_t &codigo) {
    // std::from_chars takes a minus sign but no plus, so one leading '+' is removed here.
    const std::string_view numero = texto.starts_with('+') ? texto.substr(1) : texto;
    // The shorter length tells that a '+' was removed. A '-' right after it must be refused here,
    // since from_chars would read "+-1" as -1; a plain "-1" passes.
    if (numero.empty() || (numero.size() < texto.size() && numero.front() == '-')) {
        return false;
    }
    const char *fim = numero.data() + numero.size();
    const auto [p, erro] = std::from_chars(numero.data(), fim, codigo);
    // Both tests are needed: "2147483648" fails by range, while "12x" parses as 12 and fails only
    // because text is left over. In that second case `codigo` has already been written, so use it
    // only when this returns true.
    return erro == std::errc{} && p == fim;
}

int abre_cadastro_leitura(const char *caminho, std::string &motivo, struct stat *visto) {
    struct stat st {};
    const int fd = abre_arquivo_comum(caminho, O_RDONLY, st);
    if (fd < 0) {
        motivo = motivo_da_abertura(errno, "não foi possível abrir: ");
        return -1;
    }
    if (visto != nullptr) {
        *visto = st;
    }
    // The descriptor now belongs to the caller, who has to close it.
    return fd;
}

bool le_arquivo_inteiro(int fd, std::string &dados, int &erro) {
    // Room past the size it has now, so its end is seen without growing.
    constexpr std::size_t folga = std::size_t{1} << 16;
    struct stat st {};
    // Only a first guess: a pipe or a failed fstat gives 0, and a file may grow meanwhile. A file
    // of 1000 bytes gets a buffer of 66536, so one read can take it all and the next one sees the
    // end.
    const std::size_t previsto =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    dados.resize(previsto + folga);
    std::size_t lido = 0;
    for (;;) {
        // A full buffer must grow before the next read: asking for zero bytes returns 0, which
        // would be taken for the end of the file. The spare room above keeps the size from being
        // zero, so doubling does enlarge it.
        if (lido == dados.size()) {
            dados.resize(dados.size() * 2);
        }
        const ssize_t n = read(fd, dados.data() + lido, dados.size() - lido);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved before the resize, which might change errno. The bytes read before the failure
            // stay in `dados`.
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
        // A write of zero bytes also counts as a failure; otherwise the loop could repeat forever
        // without progress.
        if (n <= 0) {
            return false;
        }
        // A pipe or a terminal may take only part: after 100 bytes of 250, the next turn offers
        // the remaining 150.
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Callers add to saida.texto and call this as they go. The last call needs `tudo`, or a remainder
// under 64 KiB is never written. A full block goes out whole: 70000 gathered bytes are all
// written, not just 65536.
bool descarrega(saida_em_blocos &saida, bool tudo) {
    constexpr std::size_t bloco = std::size_t{64} * 1024;
    if (!saida.falhou && (tudo || saida.texto.size() >= bloco)) {
        if (!escreve_saida(saida.texto)) {
            saida.falhou = true;
            saida.erro = errno;
        }
        // Emptied after a failure too, as part of the text may already be out and must not be
        // written twice.
        saida.texto.clear();
    }
    return !saida.falhou;
}

std::string visivel(std::string_view texto) {
    std::string saida = "\"";
    while (!texto.empty()) {
        const std::size_t n = sequencia_utf8(texto);
        const auto c = static_cast<unsigned char>(texto[0]);
        if (n == 0 || tem_caractere_de_controle(texto.substr(0, n))) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            saida += escape;
            texto.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            saida += '\\';
        }
        saida.append(texto.substr(0, n));
        texto.remove_prefix(n);
    }
    return saida + "\"";
}
