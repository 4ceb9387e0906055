// Load, save, load again, on any bytes: the first load gives the model's
// list, the saved file is 72 bytes per record and reloads into the same list.
#include "client_file.h"
#include "modelo.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The static's initializer runs once, so every input in this process shares one directory. mkdtemp
// fills in the X's in place with a unique name, keeping parallel fuzzing processes apart.
std::string diretorio() {
    static const std::string d = [] {
        std::string modelo =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/cad_fuzz.XXXXXX" : "/tmp/cad_fuzz.XXXXXX";
        if (mkdtemp(modelo.data()) == nullptr) {
            std::abort();
        }
        return modelo;
    }();
    return d;
}

// O_TRUNC matters because the same path is reused: without it, the tail of a longer earlier input
// would remain. An empty input leaves an empty file.
void grava_bytes(const std::string &caminho, const std::uint8_t *dados, std::size_t n) {
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || (n > 0 && write(fd, dados, n) != static_cast<ssize_t>(n))) {
        std::abort();
    }
    close(fd);
}

// The bound is tested before indexing, so a list that is too long stops there. One that is too
// short fails the last comparison: 2 nodes against 3 expected leave i at 2.
bool confere(const cli *lista, const std::vector<oracle::Record> &esperada) {
    std::size_t i = 0;
    for (const cli *r = lista; r != nullptr; r = r->prox, ++i) {
        if (i >= esperada.size() || !modelo::igual(*r, esperada[i])) {
            return false;
        }
    }
    return i == esperada.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    const std::string caminho = diretorio() + "/clientes.txt";
    grava_bytes(caminho, dados, n);
    const auto esperada = modelo::carga(dados, n);

    cli *primeira = nullptr;
    if (le_clientes(caminho.c_str(), primeira) != resultado_carga::carregado ||
        !confere(primeira, esperada)) {
        std::abort();
    }
    // Saves over the input file, so the second load can read only what the save wrote.
    if (grava_clientes(caminho.c_str(), primeira) != resultado_gravacao::gravado) {
        std::abort();
    }
    struct stat st {};
    // The size follows the records loaded, not n: three records must give 216 bytes.
    if (stat(caminho.c_str(), &st) != 0 ||
        static_cast<std::size_t>(st.st_size) != 72 * esperada.size()) {
        std::abort();
    }
    cli *segunda = nullptr;
    if (le_clientes(caminho.c_str(), segunda) != resultado_carga::carregado ||
        !confere(segunda, esperada)) {
        std::abort();
    }
    // The fuzzer calls this repeatedly in one process, so lists left allocated would pile up.
    desaloca_tudo(primeira);
    desaloca_tudo(segunda);
    return 0;
}
