// Load, save, load again, on any bytes: the first load gives the model's
// list, the saved file is 72 bytes per record and reloads into the same list.
#include "oracle_adapter.h"
#include "register/client_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scratch_dir() {
    static const std::string d = [] {
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/cad_fuzz.XXXXXX" : "/tmp/cad_fuzz.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return d;
}

void write_bytes(const std::string &path, const std::uint8_t *data_bytes, std::size_t n) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || (n > 0 && write(fd, data_bytes, n) != static_cast<ssize_t>(n))) {
        std::abort();
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data_bytes, std::size_t n) {
    const std::string path = scratch_dir() + "/clientes.txt";
    write_bytes(path, data_bytes, n);
    const auto expected = adapter::loaded_list(data_bytes, n);

    cli *first_load = nullptr;
    if (le_clientes(path.c_str(), first_load) != resultado_carga::carregado ||
        !adapter::same_list(first_load, expected)) {
        std::abort();
    }
    if (grava_clientes(path.c_str(), first_load) != resultado_gravacao::gravado) {
        std::abort();
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 ||
        static_cast<std::size_t>(st.st_size) != 72 * expected.size()) {
        std::abort();
    }
    cli *second_load = nullptr;
    if (le_clientes(path.c_str(), second_load) != resultado_carga::carregado ||
        !adapter::same_list(second_load, expected)) {
        std::abort();
    }
    desaloca_tudo(first_load);
    desaloca_tudo(second_load);
    return 0;
}
