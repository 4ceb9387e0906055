// exporta_clientes: writes a client register as CSV (RFC 4180) to standard
// output, for a spreadsheet. It reads the file with the same record image
// code as cad_client, in file order, and never writes, locks or replaces it:
// a run of cad_client in the same directory is not disturbed.
#include "client_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int status_ok = 0;
constexpr int status_erro_arquivo = 1;
constexpr int status_erro_uso = 2;

constexpr const char *texto_de_uso = "Uso: exporta_clientes [ARQUIVO]  (exporta_clientes --help)\n";

constexpr const char *texto_de_ajuda =
    "Uso: exporta_clientes [ARQUIVO]\n"
    "Escreve na saida padrao, em CSV (RFC 4180), os clientes do cadastro ARQUIVO\n"
    "(\"clientes.txt\" no diretorio atual quando omitido), na ordem do arquivo.\n"
    "Cabecalho: codigo,nome,CPF,renda,dn. O arquivo so eh lido, nunca alterado.\n"
    "\n"
    "  --help   mostra este texto e termina\n"
    "\n"
    "Status de saida: 0 exportado; 1 arquivo ausente, ilegivel ou erro de escrita;\n"
    "2 uso incorreto.\n";

// A field goes between quotes when it holds a comma, a quote or a line break;
// its quotes are doubled.
void acrescenta_campo(std::string &linha, std::string_view campo) {
    if (campo.find_first_of(",\"\r\n") == std::string_view::npos) {
        linha += campo;
        return;
    }
    linha += '"';
    for (const char c : campo) {
        if (c == '"') {
            linha += '"';
        }
        linha += c;
    }
    linha += '"';
}

void acrescenta_inteiro(std::string &linha, std::int32_t valor) {
    char texto[16];
    const auto fim = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    linha.append(texto, fim);
}

// The income in the report's form: general notation, 6 significant digits.
void acrescenta_real(std::string &linha, double valor) {
    char texto[32];
    const auto fim =
        std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::general, 6).ptr;
    linha.append(texto, fim);
}

void acrescenta_registro(std::string &saida, const cli &registro) {
    acrescenta_inteiro(saida, registro.codigo);
    saida += ',';
    acrescenta_campo(saida, registro.nome);
    saida += ',';
    acrescenta_campo(saida, registro.CPF);
    saida += ',';
    acrescenta_real(saida, registro.renda);
    saida += ',';
    acrescenta_campo(saida, registro.dn);
    saida += "\r\n";
}

bool escreve_tudo(std::string_view texto) {
    while (!texto.empty()) {
        const ssize_t n = write(STDOUT_FILENO, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void relata_erro(const char *caminho, const char *o_que, int erro) {
    std::fprintf(stderr, "exporta_clientes: %s: %s: %s\n", caminho, o_que, std::strerror(erro));
}

// O_NONBLOCK: a FIFO of that name must not make the export wait.
int abre_cadastro(const char *caminho) {
    const int fd = open(caminho, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        relata_erro(caminho, "nao foi possivel abrir", errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        relata_erro(caminho, "nao foi possivel examinar", errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "exporta_clientes: %s: nao eh um arquivo regular\n", caminho);
        close(fd);
        return -1;
    }
    return fd;
}

// A final image shorter than 72 bytes is dropped, as cad_client drops it.
// The file is read through a large stdio buffer and the rows go out in
// blocks, so a large register costs few system calls and little memory.
int exporta(const char *caminho, std::FILE *arquivo) {
    constexpr std::size_t limite_do_bloco = std::size_t{64} * 1024;
    std::setvbuf(arquivo, nullptr, _IOFBF, tamanho_imagem * 1820);
    std::string saida = "codigo,nome,CPF,renda,dn\r\n";
    unsigned char imagem[tamanho_imagem];
    while (std::fread(imagem, 1, sizeof imagem, arquivo) == sizeof imagem) {
        cli registro{};
        decodifica_imagem(imagem, registro);
        acrescenta_registro(saida, registro);
        if (saida.size() >= limite_do_bloco) {
            if (!escreve_tudo(saida)) {
                relata_erro("saida padrao", "erro de escrita", errno);
                return status_erro_arquivo;
            }
            saida.clear();
        }
    }
    const int erro_de_leitura = std::ferror(arquivo) ? errno : 0;
    if (!escreve_tudo(saida)) {
        relata_erro("saida padrao", "erro de escrita", errno);
        return status_erro_arquivo;
    }
    if (erro_de_leitura != 0) {
        relata_erro(caminho, "erro de leitura", erro_de_leitura);
        return status_erro_arquivo;
    }
    return status_ok;
}

} // namespace

int main(int argc, char **argv) {
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--help") == 0) {
        std::fputs(texto_de_ajuda, stdout);
        return std::fflush(stdout) == 0 ? status_ok : status_erro_arquivo;
    }
    const bool fim_das_opcoes = i < argc && std::strcmp(argv[i], "--") == 0;
    if (fim_das_opcoes) {
        ++i;
    }
    const bool opcao_desconhecida = !fim_das_opcoes && i < argc && argv[i][0] == '-' && argv[i][1];
    if (opcao_desconhecida || argc - i > 1) {
        std::fputs(texto_de_uso, stderr);
        return status_erro_uso;
    }
    const char *caminho = i < argc ? argv[i] : arquivo_clientes;
    const int fd = abre_cadastro(caminho);
    if (fd < 0) {
        return status_erro_arquivo;
    }
    std::FILE *arquivo = fdopen(fd, "rb");
    if (arquivo == nullptr) {
        relata_erro(caminho, "nao foi possivel abrir", errno);
        close(fd);
        return status_erro_arquivo;
    }
    const int status = exporta(caminho, arquivo);
    std::fclose(arquivo);
    return status;
}
