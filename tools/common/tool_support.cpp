#include "common/tool_support.h"

#include "base/utf8.h"
#include "disk/safe_rewrite.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One reason for each error that opening, reading, locking, writing, syncing
// or renaming a file can end with, and those of writing to a pipe, a socket
// or a terminal. EAGAIN stands for EWOULDBLOCK and EOPNOTSUPP for ENOTSUP:
// on Linux they are the same numbers.
struct motivo_de_errno {
    int erro;
    const char *motivo;
};

constexpr motivo_de_errno motivos[] = {
    {EPERM, "operação não permitida"},
    {ENOENT, "arquivo inexistente"},
    {EINTR, "interrompido por um sinal"},
    {EIO, "erro de entrada e saída"},
    {ENXIO, "dispositivo ou endereço inexistente"},
    {EBADF, "descritor de arquivo inválido"},
    {EAGAIN, "recurso temporariamente indisponível"},
    {ENOMEM, "memória insuficiente"},
    {EACCES, "permissão negada"},
    {EFAULT, "endereço inválido"},
    {EBUSY, "dispositivo ou recurso ocupado"},
    {EEXIST, "o arquivo já existe"},
    {EXDEV, "os nomes estão em sistemas de arquivos diferentes"},
    {ENODEV, "dispositivo inexistente"},
    {ENOTDIR, "um componente do caminho não é um diretório"},
    {EISDIR, "é um diretório"},
    {EINVAL, "argumento inválido"},
    {ENFILE, "arquivos abertos demais no sistema"},
    {EMFILE, "arquivos abertos demais neste processo"},
    {ETXTBSY, "o arquivo é um programa em execução"},
    {EFBIG, "arquivo grande demais"},
    {ENOSPC, "não há espaço no dispositivo"},
    {ESPIPE, "o arquivo não permite posicionamento"},
    {EROFS, "sistema de arquivos somente para leitura"},
    {EMLINK, "ligações demais"},
    {EPIPE, "a leitura do outro lado foi fechada"},
    {EDEADLK, "a trava levaria a um impasse"},
    {ENAMETOOLONG, "nome longo demais"},
    {ENOLCK, "não há travas disponíveis"},
    {ENOSYS, "função não implementada"},
    {ENOTEMPTY, "o diretório não está vazio"},
    {ELOOP, "laço de links simbólicos"},
    {ENODATA, "não há dados disponíveis"},
    {EOVERFLOW, "valor grande demais para o tipo de dado"},
    {EBADMSG, "dados danificados no disco"},
    {ENOBUFS, "não há espaço de buffer disponível"},
    {EOPNOTSUPP, "operação não suportada"},
    {ECONNRESET, "conexão fechada pelo outro lado"},
    {ENOTCONN, "não está conectado"},
    {ETIMEDOUT, "tempo esgotado"},
    {ESTALE, "o arquivo de rede não é mais válido"},
    {EUCLEAN, "sistema de arquivos danificado"},
    {EDQUOT, "cota de disco excedida"},
    {ENOMEDIUM, "não há mídia no dispositivo"},
};

} // namespace

std::string motivo_do_erro(int erro) {
    for (const motivo_de_errno &m : motivos) {
        if (m.erro == erro) {
            return m.motivo;
        }
    }
    // Never the C library's text: it is in English.
    return "erro " + std::to_string(erro) + " do sistema";
}

namespace {

// Why a register could not be opened or read, from the errno of the failure:
// the refusal of anything but a regular file, or the reason after `leitura`.
std::string motivo_da_abertura(int erro, std::string_view leitura) {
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
    return motivo_da_abertura(estado.existia ? estado.erro : ENOENT, leitura);
}

bool converte_codigo_exato(std::string_view texto, std::int32_t &codigo) {
    const std::string_view numero = texto.starts_with('+') ? texto.substr(1) : texto;
    if (numero.empty() || (numero.size() < texto.size() && numero.front() == '-')) {
        return false;
    }
    const char *fim = numero.data() + numero.size();
    const auto [p, erro] = std::from_chars(numero.data(), fim, codigo);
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
    return fd;
}

bool le_arquivo_inteiro(int fd, std::string &dados, int &erro) {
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

std::string entre_aspas_escapado(std::string_view texto) {
    std::string saida = "\"";
    while (!texto.empty()) {
        const peca_de_texto peca = primeira_peca(texto);
        if (peca.tipo != tipo_de_peca::caractere) {
            for (const char c : texto.substr(0, peca.tamanho)) {
                char escape[tamanho_escape];
                saida.append(escape, escreve_escape(escape, static_cast<unsigned char>(c)));
            }
        } else {
            if (texto[0] == '"' || texto[0] == '\\') {
                saida += '\\';
            }
            saida.append(texto.substr(0, peca.tamanho));
        }
        texto.remove_prefix(peca.tamanho);
    }
    return saida + "\"";
}
