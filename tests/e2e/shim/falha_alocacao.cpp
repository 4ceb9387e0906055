// Preloaded into cad_client by the end-to-end tests to make the storage of a
// record unobtainable. Requests to malloc of one size fail; every other
// request, and free, go to the C library. Set in the environment of the run:
//   FALHA_ALOCACAO_TAMANHO  the size in bytes whose requests fail (none: no failure)
//   FALHA_ALOCACAO_APOS     how many requests of that size succeed first (0)
//   FALHA_ALOCACAO_VEZES    how many fail after them (unset: every one)
// The program is single-threaded, so plain counters do.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void *__libc_malloc(std::size_t size);

namespace {

std::size_t tamanho_alvo = 0;
long sucessos_restantes = 0;
long falhas_restantes = -1; // negative: no end

long numero_do_ambiente(const char *nome, long se_ausente) {
    const char *texto = std::getenv(nome);
    return texto != nullptr && *texto != '\0' ? std::strtol(texto, nullptr, 10) : se_ausente;
}

// Runs once the environment is in place; requests made before it never fail.
__attribute__((constructor)) void le_configuracao() {
    sucessos_restantes = numero_do_ambiente("FALHA_ALOCACAO_APOS", 0);
    falhas_restantes = numero_do_ambiente("FALHA_ALOCACAO_VEZES", -1);
    tamanho_alvo = static_cast<std::size_t>(numero_do_ambiente("FALHA_ALOCACAO_TAMANHO", 0));
}

bool deve_falhar(std::size_t size) {
    if (tamanho_alvo == 0 || size != tamanho_alvo) {
        return false;
    }
    if (sucessos_restantes > 0) {
        --sucessos_restantes;
        return false;
    }
    if (falhas_restantes == 0) {
        return false;
    }
    if (falhas_restantes > 0) {
        --falhas_restantes;
    }
    return true;
}

} // namespace

extern "C" void *malloc(std::size_t size) {
    if (deve_falhar(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
