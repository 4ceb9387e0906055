// Preloaded into cad_client by the end-to-end tests to make the storage of a
// record unobtainable. The program asks `cad_client_recusa_registro` before it
// hands out each record's slot (client_list.cpp); this library defines it, and
// refuses requests of one size. Set in the environment of the run:
//   FALHA_ALOCACAO_TAMANHO  the size in bytes whose requests fail (none: no failure)
//   FALHA_ALOCACAO_APOS     how many requests of that size succeed first (0)
//   FALHA_ALOCACAO_VEZES    how many fail after them (unset: every one)
// The program is single-threaded, so plain counters do.
#include <cstddef>
#include <cstdlib>

namespace {

std::size_t target_size = 0;
long successes_left = 0;
long failures_left = -1; // negative: no end

long env_number(const char *nome, long if_absent) {
    const char *texto = std::getenv(nome);
    return texto != nullptr && *texto != '\0' ? std::strtol(texto, nullptr, 10) : if_absent;
}

// Runs once the environment is in place; requests made before it never fail.
__attribute__((constructor)) void read_settings() {
    successes_left = env_number("FALHA_ALOCACAO_APOS", 0);
    failures_left = env_number("FALHA_ALOCACAO_VEZES", -1);
    target_size = static_cast<std::size_t>(env_number("FALHA_ALOCACAO_TAMANHO", 0));
}

bool should_fail(std::size_t size) {
    if (target_size == 0 || size != target_size) {
        return false;
    }
    if (successes_left > 0) {
        --successes_left;
        return false;
    }
    if (failures_left == 0) {
        return false;
    }
    if (failures_left > 0) {
        --failures_left;
    }
    return true;
}

} // namespace

extern "C" bool cad_client_recusa_registro(std::size_t size) noexcept {
    return should_fail(size);
}
