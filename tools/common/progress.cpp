#include "common/progress.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The run must have lasted this long before a line is drawn; then it is
// redrawn at most once per `intervalo`.
constexpr std::int64_t limiar_ns = 1'000'000'000;
constexpr std::int64_t intervalo_ns = 100'000'000;

std::int64_t desde(const timespec &inicio) {
    timespec agora{};
    clock_gettime(CLOCK_MONOTONIC, &agora);
    return (static_cast<std::int64_t>(agora.tv_sec) - inicio.tv_sec) * 1'000'000'000 +
           (agora.tv_nsec - inicio.tv_nsec);
}

// The line is formed in a buffer of its own, with no allocation, so that
// drawing it never throws: it is drawn from within libraries' callbacks.
struct texto_da_linha {
    char bytes[160];
    std::size_t usado = 0;

    void poe(const char *t) {
        while (*t != '\0' && usado < sizeof bytes) {
            bytes[usado++] = *t++;
        }
    }
};

// 1234567 as "1.234.567".
void poe_com_milhares(texto_da_linha &l, std::uint64_t n) {
    char digitos[24];
    const int total =
        std::snprintf(digitos, sizeof digitos, "%llu", static_cast<unsigned long long>(n));
    char agrupado[32];
    std::size_t k = 0;
    for (int i = 0; i < total; ++i) {
        if (i > 0 && (total - i) % 3 == 0) {
            agrupado[k++] = '.';
        }
        agrupado[k++] = digitos[i];
    }
    agrupado[k] = '\0';
    l.poe(agrupado);
}

// Bytes as megabytes of 10^6 with one decimal, rounded down: "12,5".
void poe_megabytes(texto_da_linha &l, std::uint64_t bytes) {
    const std::uint64_t decimos = bytes / 100'000;
    poe_com_milhares(l, decimos / 10);
    const char decimal[] = {',', static_cast<char>('0' + decimos % 10), '\0'};
    l.poe(decimal);
}

void poe_quantidade(texto_da_linha &l, const progresso &p, std::uint64_t n) {
    if (p.unidade == unidade_progresso::bytes) {
        poe_megabytes(l, n);
    } else {
        poe_com_milhares(l, n);
    }
}

const char *nome_da_unidade(unidade_progresso u) {
    switch (u) {
    case unidade_progresso::clientes:
        return "clientes";
    case unidade_progresso::linhas:
        return "linhas";
    case unidade_progresso::bytes:
        return "MB";
    }
    return "";
}

// "\rCOMANDO: ETAPA: ", the start of every line.
void poe_inicio(texto_da_linha &l, const progresso &p, const char *etapa) {
    l.poe("\r");
    l.poe(p.comando);
    l.poe(": ");
    l.poe(etapa);
    l.poe(": ");
}

// Writes the line, padded with spaces over what remains of a longer one.
void escreve_linha(progresso &p, texto_da_linha &l, std::int64_t agora) {
    const std::size_t largura = l.usado - 1;
    while (l.usado - 1 < p.largura && l.usado < sizeof l.bytes) {
        l.bytes[l.usado++] = ' ';
    }
    p.largura = largura;
    const int erro = errno;
    // A failed write of the line is no failure of the work.
    if (write(STDERR_FILENO, l.bytes, l.usado) < 0) {
        p.ativo = false;
    }
    errno = erro;
    p.mostrando = true;
    p.desenhado_em = agora;
}

void desenha(progresso &p, std::uint64_t feito, std::int64_t agora) {
    const std::uint64_t limitado = feito < p.total ? feito : p.total;
    const std::uint64_t por_cento = p.total == 0 ? 100 : limitado * 100 / p.total;
    texto_da_linha l;
    poe_inicio(l, p, p.etapa);
    poe_quantidade(l, p, limitado);
    l.poe(" de ");
    poe_quantidade(l, p, p.total);
    l.poe(" ");
    l.poe(nome_da_unidade(p.unidade));
    char cento[16];
    std::snprintf(cento, sizeof cento, " (%u%%)", static_cast<unsigned>(por_cento));
    l.poe(cento);
    escreve_linha(p, l, agora);
}

} // namespace

void inicia_progresso(progresso &p, const char *comando) {
    p = progresso{};
    p.comando = comando;
    p.ativo = isatty(STDERR_FILENO) == 1;
    clock_gettime(CLOCK_MONOTONIC, &p.inicio);
}

void etapa_progresso(progresso &p, const char *etapa, std::uint64_t total,
                     unidade_progresso unidade, std::uint64_t a_cada) {
    p.etapa = etapa;
    p.total = total;
    p.unidade = unidade;
    p.a_cada = a_cada > 0 ? a_cada : 1;
    p.proxima = p.ativo ? p.a_cada : UINT64_MAX;
}

void consulta_progresso(progresso &p, std::uint64_t feito) {
    if (!p.ativo) {
        p.proxima = UINT64_MAX;
        return;
    }
    p.proxima = feito + p.a_cada;
    const std::int64_t agora = desde(p.inicio);
    if (agora >= limiar_ns && (!p.mostrando || agora - p.desenhado_em >= intervalo_ns)) {
        desenha(p, feito, agora);
    }
}

void conclui_etapa(progresso &p, std::uint64_t feito) {
    if (!p.ativo) {
        return;
    }
    const std::int64_t agora = desde(p.inicio);
    if (agora >= limiar_ns) {
        desenha(p, feito, agora);
    }
}

void encerra_progresso(progresso &p) {
    if (!p.mostrando) {
        return;
    }
    const int erro = errno;
    if (p.ativo && write(STDERR_FILENO, "\n", 1) < 0) {
        p.ativo = false;
    }
    errno = erro;
    p.mostrando = false;
    p.largura = 0;
}

vigia_de_gravacao::vigia_de_gravacao(progresso &p, const char *etapa, int fd) : p_(p) {
    if (!p_.ativo) {
        return;
    }
    try {
        fio_ = std::thread([this, etapa, fd] { vigia(etapa, fd); });
    } catch (const std::system_error &) {
        // Without a thread the step goes on, with no line.
    }
}

vigia_de_gravacao::~vigia_de_gravacao() {
    if (fio_.joinable()) {
        {
            const std::lock_guard<std::mutex> trancado(trava_);
            fim_ = true;
        }
        acorda_.notify_one();
        fio_.join();
    }
    encerra_progresso(p_);
}

void vigia_de_gravacao::vigia(const char *etapa, int fd) {
    std::unique_lock<std::mutex> trancado(trava_);
    for (bool primeira = true;; primeira = false) {
        const std::int64_t agora = desde(p_.inicio);
        // Asleep until the threshold (drawn at once when it has passed),
        // then between two drawings.
        const std::int64_t espera = agora < limiar_ns ? limiar_ns - agora
                                    : primeira        ? 0
                                                      : intervalo_ns;
        if (acorda_.wait_for(trancado, std::chrono::nanoseconds(espera), [this] { return fim_; })) {
            return;
        }
        struct stat st {};
        const int erro = errno;
        const std::uint64_t bytes =
            fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        errno = erro;
        texto_da_linha l;
        poe_inicio(l, p_, etapa);
        poe_megabytes(l, bytes);
        l.poe(" MB gravados");
        escreve_linha(p_, l, desde(p_.inicio));
    }
}
